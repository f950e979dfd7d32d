<!DOCTYPE html>
<!-- Koordináta jegyzék, HTML sablon A4-es nyomtatáshoz. A következő jelölő kér PDF másolatot az exportáláskor (törölve nem készül PDF): {{#MAKEPDF}} -->
<html lang="hu">
<head>
<meta charset="utf-8">
<title>Koordináta jegyzék – {{ProjectName}}</title>
<style>
  @page {
    size: A4 portrait;
    margin: 14mm 12mm 16mm 12mm;
    @bottom-left { content: "Koordináta jegyzék"; font: 7.5pt "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #555; }
    @bottom-right { content: "Oldal " counter(page) " / " counter(pages); font: 7.5pt "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #555; }
  }
  html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { margin: 0; font-family: "DejaVu Sans", "Segoe UI", Arial, "Liberation Sans", sans-serif; font-size: 8.5pt; line-height: 1.25; color: #000; }
  h1 { font-size: 15pt; margin: 0 0 3mm 0; }
  .fej { border-collapse: collapse; width: 100%; margin-bottom: 3mm; }
  .fej th, .fej td { border: 0.3mm solid #999; padding: 1mm 1.6mm; text-align: left; vertical-align: top; }
  .fej th { background: #eee; font-weight: bold; white-space: nowrap; width: 17%; }
  .fej td { width: 33%; overflow-wrap: anywhere; }
  .megj { font-size: 7.5pt; color: #333; margin: 0 0 3mm 0; }
  table.lista { border-collapse: collapse; width: 100%; table-layout: auto; }
  table.lista thead { display: table-header-group; }
  table.lista th { background: #e4e4e4; border: 0.3mm solid #777; padding: 1mm 1.2mm; font-size: 7.5pt; text-align: center; vertical-align: bottom; }
  table.lista td { border: 0.3mm solid #bbb; padding: 0.6mm 1.2mm; vertical-align: top; }
  table.lista tr { break-inside: avoid; page-break-inside: avoid; }
  table.lista tbody tr:nth-child(even) td { background: #f4f4f4; }
  td.szam { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
  td.szoveg { overflow-wrap: anywhere; }
  td.tipus { overflow-wrap: break-word; }  /* a point type is never cut inside a word */
  td.nev { font-weight: bold; overflow-wrap: anywhere; }
  .lab { margin-top: 4mm; font-size: 7.5pt; color: #333; break-inside: avoid; }
</style>
<style>
  /* Quality control: the summary, the marks of points beyond the tolerances, the comparison table. */
  table.minoseg { border-collapse: collapse; width: 100%; margin-bottom: 3mm; }
  table.minoseg th, table.minoseg td { border: 0.3mm solid #999; padding: 0.8mm 1.6mm; text-align: left; vertical-align: top; font-size: 7.5pt; }
  table.minoseg th { background: #eee; font-weight: bold; width: 17%; }
  table.minoseg td { width: 33%; }
  .figyelem { font-weight: bold; color: #a00; margin: 0 0 3mm 0; }
  tr.tullepes td, td.tullepes { background: #fde8e8; color: #900; font-size: 7.5pt; font-weight: bold; }
  tr.ismetelt td { background: #eef4fb; font-size: 7.5pt; }
  h2.osszevetes { font-size: 11pt; margin: 5mm 0 2mm 0; break-after: avoid; }
  table.osszevetes { border-collapse: collapse; width: 100%; }
  table.osszevetes th { background: #e4e4e4; border: 0.3mm solid #777; padding: 1mm 1.2mm; font-size: 7.5pt; text-align: center; vertical-align: bottom; }
  table.osszevetes td { border: 0.3mm solid #bbb; padding: 0.6mm 1.2mm; vertical-align: top; font-size: 7.5pt; }
  table.osszevetes tr { break-inside: avoid; page-break-inside: avoid; }
  table.osszevetes tr.hibas td { background: #fde8e8; color: #900; font-weight: bold; }
  /* Helyszínrajz vázlat az első oldalon. Névleges méretében (180 × 120 mm) nyomtatva a rajta álló méretarány érvényes. */
  .vazlat { margin: 0 0 3mm 0; break-inside: avoid; page-break-inside: avoid; }
  .vazlat svg { display: block; max-width: 100%; height: auto; }
</style>
</head>
<body>
<h1>Koordináta jegyzék</h1>
<table class="fej">
  <tr><th>Projekt</th><td>{{ProjectName}}</td><th>Készült</th><td>{{GeneratedAt}}</td></tr>
  <tr><th>Felmérő</th><td>{{OperatorName}}</td><th>VITEL szám</th><td>{{VitelLicense}}</td></tr>
  <tr><th>Műszer típusa</th><td>{{InstrumentType}}</td><th>Műszer gyári száma</th><td>{{InstrumentSerial}}</td></tr>
</table>
<p class="megj">Koordináták: EOV, Y = Kelet, X = Észak, magasság méterben.</p>
<table class="minoseg">
  <tr><th>Pontok (ebből mért)</th><td>{{PointCount}} ({{MeasuredCount}})</td><th>Megoldás: FIX / FLOAT / egyéb</th><td>{{FixCount}} / {{FloatCount}} / {{OtherSolutionCount}}</td></tr>
  <tr><th>Legnagyobb HRMS / VRMS</th><td>{{WorstHRMS}} m ({{WorstHRMSPoint}}) / {{WorstVRMS}} m ({{WorstVRMSPoint}})</td><th>Legnagyobb PDOP</th><td>{{WorstPDOP}} ({{WorstPDOPPoint}})</td></tr>
  <tr><th>Tűréshatárt túllépő pontok</th><td>{{BreachCount}}</td><th>Ismételt / ellenőrző mérések (eltér)</th><td>{{RepeatCount}} ({{RepeatFailCount}}) / {{CheckCount}} ({{CheckFailCount}}), referencia nélkül: {{CheckUnmatchedCount}}</td></tr>
</table>
{{#IF_BREACHES}}
<p class="figyelem">FIGYELEM: {{BreachCount}} pont túllépi a tűréshatárokat; ezek a pontoknál jelölve vannak.</p>
{{/IF_BREACHES}}
<div class="vazlat">{{PlanSketch}}</div>
<table class="lista">
  <colgroup><col style="width:5%"><col style="width:10%"><col style="width:13%"><col style="width:13%"><col style="width:10%"><col style="width:6%"><col style="width:19%"><col style="width:16%"><col style="width:8%"></colgroup>
  <thead>
    <tr>
      <th>Ssz.</th>
      <th>Pontszám</th>
      <th>EOV Y – Kelet (m)</th>
      <th>EOV X – Észak (m)</th>
      <th>Magasság (m)</th>
      <th>Kód</th>
      <th>Kód megnevezése</th>
      <th>Ponttípus</th>
      <th>Megoldás</th>
    </tr>
  </thead>
  <tbody>
{{#POINTS}}
    <tr><td class="szam">{{SeqNo}}</td><td class="nev">{{PName}}</td><td class="szam">{{East:.3}}</td><td class="szam">{{North:.3}}</td><td class="szam">{{Elev:.3}}</td><td class="szam">{{CodeNumber}}</td><td class="szoveg">{{CodeName}}</td><td class="tipus">{{PType}}</td><td class="szoveg">{{Solution}}</td></tr>
{{#IF_BREACH}}
    <tr class="tullepes"><td></td><td colspan="8">Tűréshatár-túllépés: {{QualityVerdict}}</td></tr>
{{/IF_BREACH}}
{{/POINTS}}
  </tbody>
</table>
<p class="lab">Készült: {{GeneratedAt}} – {{OperatorName}} · Projekt: {{ProjectName}}</p>
</body>
</html>
