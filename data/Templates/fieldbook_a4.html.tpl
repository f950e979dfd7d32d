<!DOCTYPE html>
<!-- Mérési jegyzőkönyv, HTML sablon A4-es nyomtatáshoz. A következő jelölő kér PDF másolatot az exportáláskor (törölve nem készül PDF): {{#MAKEPDF}} -->
<html lang="hu">
<head>
<meta charset="utf-8">
<title>Mérési jegyzőkönyv – {{ProjectName}}</title>
<style>
  @page {
    size: A4 portrait;
    margin: 14mm 11mm 16mm 11mm;
    @bottom-left { content: "Mérési jegyzőkönyv"; font: 7.5pt "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #555; }
    @bottom-right { content: "Oldal " counter(page) " / " counter(pages); font: 7.5pt "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #555; }
  }
  html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { margin: 0; font-family: "DejaVu Sans", "Segoe UI", Arial, "Liberation Sans", sans-serif; font-size: 8.5pt; line-height: 1.3; color: #000; }
  h1 { font-size: 15pt; margin: 0 0 3mm 0; }
  .fej { border-collapse: collapse; width: 100%; margin-bottom: 3mm; }
  .fej th, .fej td { border: 0.3mm solid #999; padding: 1mm 1.6mm; text-align: left; vertical-align: top; }
  .fej th { background: #eee; font-weight: bold; white-space: nowrap; width: 17%; }
  .fej td { width: 33%; overflow-wrap: anywhere; }
  .megj { font-size: 7.5pt; color: #333; margin: 0 0 3mm 0; }
  table.pontok { border-collapse: collapse; width: 100%; table-layout: auto; }
  table.pontok thead { display: table-header-group; }
  table.pontok th { background: #e4e4e4; border: 0.3mm solid #777; padding: 1mm 1.2mm; font-size: 7.5pt; text-align: center; vertical-align: bottom; }
  table.pontok td { border-left: 0.3mm solid #bbb; border-right: 0.3mm solid #bbb; padding: 0.7mm 1.2mm; vertical-align: top; }
  table.pontok tbody { break-inside: avoid; page-break-inside: avoid; border-bottom: 0.3mm solid #777; }
  td.szam { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
  td.szoveg { overflow-wrap: anywhere; }
  td.nev { font-weight: bold; overflow-wrap: anywhere; }
  tr.bazis td { background: #f1f1f1; border-top: 0.3mm solid #777; font-size: 7.5pt; }
  tr.reszlet td { font-size: 7.3pt; color: #222; padding-top: 0; }
  tr.kituzes td { background: #f7f7f7; font-size: 7.5pt; }
  .adat { display: inline-block; white-space: nowrap; margin-right: 3.5mm; }
  .cimke { color: #555; }
  .lab { margin-top: 4mm; font-size: 7.5pt; color: #333; break-inside: avoid; }
</style>
<style>
  /* Helyszínrajz vázlat az első oldalon. Névleges méretében (180 × 120 mm) nyomtatva a rajta álló méretarány érvényes. */
  .vazlat { margin: 0 0 3mm 0; break-inside: avoid; page-break-inside: avoid; }
  .vazlat svg { display: block; max-width: 100%; height: auto; }
</style>
</head>
<body>
<h1>Mérési jegyzőkönyv</h1>
<table class="fej">
  <tr><th>Projekt</th><td>{{ProjectName}}</td><th>Készült</th><td>{{GeneratedAt}}</td></tr>
  <tr><th>Felmérő</th><td>{{OperatorName}}</td><th>VITEL szám</th><td>{{VitelLicense}}</td></tr>
  <tr><th>Műszer típusa</th><td>{{InstrumentType}}</td><th>Műszer gyári száma</th><td>{{InstrumentSerial}}</td></tr>
</table>
<p class="megj">Koordináták: EOV, Y = Kelet, X = Észak, méterben. A mérés ideje helyi idő szerint, zárójelben UTC-ben. HRMS / VRMS: vízszintes / magassági középhiba.</p>
<div class="vazlat">{{PlanSketch}}</div>
<table class="pontok">
  <colgroup><col style="width:5%"><col style="width:14%"><col style="width:22%"><col style="width:12%"><col style="width:13%"><col style="width:13%"><col style="width:10%"><col style="width:11%"></colgroup>
  <thead>
    <tr>
      <th>Ssz.</th>
      <th>Pontszám</th>
      <th>Kód</th>
      <th>Ponttípus</th>
      <th>EOV Y – Kelet (m)</th>
      <th>EOV X – Észak (m)</th>
      <th>Magasság (m)</th>
      <th>Antenna&shy;magasság (m)</th>
    </tr>
  </thead>
{{#POINTS}}
  <tbody>
{{#IF_NEW_BASE}}
    <tr class="bazis"><td colspan="8"><span class="adat"><b>Bázisállomás: {{BaseName}}</b></span> <span class="adat"><span class="cimke">Mountpoint:</span> {{BaseMountPoint}}</span> <span class="adat"><span class="cimke">WGS84 φ:</span> {{BaseLat}}°</span> <span class="adat"><span class="cimke">λ:</span> {{BaseLon}}°</span> <span class="adat"><span class="cimke">h:</span> {{BaseAlt}} m</span></td></tr>
{{/IF_NEW_BASE}}
    <tr>
      <td class="szam">{{SeqNo}}</td>
      <td class="nev">{{PName}}</td>
      <td class="szoveg">{{CodeNumber}} – {{CodeName}}</td>
      <td class="szoveg">{{PType}}</td>
      <td class="szam">{{East:.3}}</td>
      <td class="szam">{{North:.3}}</td>
      <td class="szam">{{Elev:.3}}</td>
      <td class="szam">{{PoleHeight:.3}}</td>
    </tr>
    <tr class="reszlet"><td></td><td colspan="7"><span class="adat"><span class="cimke">Mérés ideje:</span> {{LocalDate}} {{LocalTime}} ({{UtcDate}} {{UtcTime}} UTC)</span> <span class="adat"><span class="cimke">Megoldás:</span> {{Solution}}</span> <span class="adat"><span class="cimke">Epochok:</span> {{Epoch}}</span> <span class="adat"><span class="cimke">HRMS / VRMS:</span> {{HRMS}} / {{VRMS}} m</span> <span class="adat"><span class="cimke">PDOP:</span> {{PDOP}}</span> <span class="adat"><span class="cimke">Műholdak (használt / követett):</span> {{SatUsed}} / {{SatTracked}}</span> <span class="adat"><span class="cimke">Elevációs maszk:</span> {{CutoffAngle}}°</span> <span class="adat"><span class="cimke">Dőléskompenzáció:</span> {{TiltCompensation}}</span> <span class="adat"><span class="cimke">Korrekció kora:</span> {{CorrectionAge}}</span> <span class="adat"><span class="cimke">WGS84 φ / λ / h:</span> {{Lat}}° / {{Lon}}° / {{Alt}} m</span></td></tr>
{{#IF_STAKEOUT}}
    <tr class="kituzes"><td></td><td colspan="7"><span class="adat"><b>Ellenőrző mérés</b> – hivatkozott pont: {{StakeoutRefSeq}}. {{StakeoutRefName}}</span> <span class="adat"><span class="cimke">Eltérés ΔY (Kelet):</span> {{dEast}} m</span> <span class="adat"><span class="cimke">ΔX (Észak):</span> {{dNorth}} m</span> <span class="adat"><span class="cimke">ΔH:</span> {{dElev}} m</span></td></tr>
{{/IF_STAKEOUT}}
  </tbody>
{{/POINTS}}
</table>
<p class="lab">Készült: {{GeneratedAt}} – {{OperatorName}} · Projekt: {{ProjectName}} · Műszer: {{InstrumentType}} ({{InstrumentSerial}}), VITEL {{VitelLicense}}</p>
</body>
</html>
