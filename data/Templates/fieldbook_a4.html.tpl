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
  td.tipus { overflow-wrap: break-word; }  /* a point type is never cut inside a word */
  td.nev { font-weight: bold; overflow-wrap: anywhere; }
  tr.bazis td { background: #f1f1f1; border-top: 0.3mm solid #777; font-size: 7.5pt; }
  tr.reszlet td { font-size: 7.3pt; color: #222; padding-top: 0; }
  tr.kituzes td { background: #f7f7f7; font-size: 7.5pt; }
  .adat { display: inline-block; white-space: nowrap; margin-right: 3.5mm; }
  .cimke { color: #555; }
  .lab { margin-top: 4mm; font-size: 7.5pt; color: #333; break-inside: avoid; }
</style>
<style>
  /* A jegyzőkönyv mint bizonyíték: pontossági nyilatkozat, a mérés képei, a forrásfájlok és a beállítások. */
  .pontossag { border: 0.4mm solid #555; background: #f6f8fb; padding: 1.5mm 2mm; margin: 0 0 3mm 0; font-size: 8pt; break-inside: avoid; }
  .pontossag .tenyezok { font-size: 7pt; color: #333; margin-top: 0.8mm; }
  h2.bizonyitek { font-size: 11pt; margin: 5mm 0 2mm 0; break-after: avoid; }
  .kep { margin: 0 0 2mm 0; break-inside: avoid; page-break-inside: avoid; }
  .kep svg { display: block; max-width: 100%; height: auto; }
  table.forras { border-collapse: collapse; width: 100%; margin-bottom: 2mm; table-layout: fixed; }
  table.forras th, table.forras td { border: 0.3mm solid #999; padding: 0.7mm 1.2mm; font-size: 7pt; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
  table.forras th { background: #eee; }
  table.forras td.hash { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 6.3pt; overflow-wrap: anywhere; }
  .keszito { break-inside: avoid; }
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
<h1>Mérési jegyzőkönyv</h1>
<table class="fej">
  <tr><th>Projekt</th><td>{{ProjectName}}</td><th>Készült</th><td>{{GeneratedAt}}</td></tr>
  <tr><th>Felmérő</th><td>{{OperatorName}}</td><th>VITEL szám</th><td>{{VitelLicense}}</td></tr>
  <tr><th>Műszer típusa</th><td>{{InstrumentType}}</td><th>Műszer gyári száma</th><td>{{InstrumentSerial}}</td></tr>
</table>
<p class="megj">Koordináták: EOV, Y = Kelet, X = Észak, méterben. A mérés ideje helyi idő szerint, zárójelben UTC-ben. HRMS / VRMS: vízszintes / magassági középhiba.</p>
<table class="minoseg">
  <tr><th>Pontok (ebből mért)</th><td>{{PointCount}} ({{MeasuredCount}})</td><th>Megoldás: FIX / FLOAT / egyéb</th><td>{{FixCount}} / {{FloatCount}} / {{OtherSolutionCount}}</td></tr>
  <tr><th>Legnagyobb HRMS / VRMS</th><td>{{WorstHRMS}} m ({{WorstHRMSPoint}}) / {{WorstVRMS}} m ({{WorstVRMSPoint}})</td><th>Legnagyobb PDOP</th><td>{{WorstPDOP}} ({{WorstPDOPPoint}})</td></tr>
  <tr><th>Tűréshatárt túllépő pontok</th><td>{{BreachCount}}</td><th>Ismételt / ellenőrző mérések (eltér)</th><td>{{RepeatCount}} ({{RepeatFailCount}}) / {{CheckCount}} ({{CheckFailCount}}), referencia nélkül: {{CheckUnmatchedCount}}</td></tr>
</table>
{{#IF_BREACHES}}
<p class="figyelem">FIGYELEM: {{BreachCount}} pont túllépi a tűréshatárokat; ezek a pontoknál jelölve vannak.</p>
{{/IF_BREACHES}}
<div class="pontossag"><b>Pontosság:</b> {{AccuracyStatement}}
  <div class="tenyezok">95%-os vízszintes hiba = HRMS × {{H95Factor}} (HRMS = √(σ<sub>É</sub>² + σ<sub>K</sub>²), kör alakú hibaeloszlás: √(−ln 0,05)); 95%-os magassági hiba = VRMS × {{V95Factor}}; milliméterre felfelé kerekítve. Pontonként a részletsorban.</div></div>
<div class="vazlat">{{PlanSketch}}</div>
<table class="pontok">
  <colgroup><col style="width:5%"><col style="width:11%"><col style="width:21%"><col style="width:16%"><col style="width:13%"><col style="width:13%"><col style="width:10%"><col style="width:11%"></colgroup>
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
      <td class="tipus">{{PType}}</td>
      <td class="szam">{{East:.3}}</td>
      <td class="szam">{{North:.3}}</td>
      <td class="szam">{{Elev:.3}}</td>
      <td class="szam">{{PoleHeight:.3}}</td>
    </tr>
{{#IF_BREACH}}
    <tr class="tullepes"><td></td><td colspan="7">Tűréshatár-túllépés: {{QualityVerdict}}</td></tr>
{{/IF_BREACH}}
    <tr class="reszlet"><td></td><td colspan="7"><span class="adat"><span class="cimke">Mérés ideje:</span> {{LocalDate}} {{LocalTime}} ({{UtcDate}} {{UtcTime}} UTC)</span> <span class="adat"><span class="cimke">Megoldás:</span> {{Solution}}</span> <span class="adat"><span class="cimke">Epochok:</span> {{Epoch}}</span> <span class="adat"><span class="cimke">HRMS / VRMS:</span> {{HRMS}} / {{VRMS}} m</span> <span class="adat"><span class="cimke">95%: vízsz. / magass.:</span> {{H95}} / {{V95}} m</span> <span class="adat"><span class="cimke">PDOP:</span> {{PDOP}}</span> <span class="adat"><span class="cimke">Műholdak (használt / követett):</span> {{SatUsed}} / {{SatTracked}}</span> <span class="adat"><span class="cimke">Elevációs maszk:</span> {{CutoffAngle}}°</span> <span class="adat"><span class="cimke">Dőléskompenzáció:</span> {{TiltCompensation}}</span> <span class="adat"><span class="cimke">Korrekció kora:</span> {{CorrectionAge}}</span> <span class="adat"><span class="cimke">WGS84 φ / λ / h:</span> {{Lat}}° / {{Lon}}° / {{Alt}} m</span></td></tr>
{{#IF_REPEATED}}
    <tr class="ismetelt"><td></td><td colspan="7"><span class="adat"><b>Ismételt mérés</b> – első mérés: {{PrevLocalDate}} {{PrevLocalTime}}, {{PrevSolution}}</span> <span class="adat"><span class="cimke">Y / X / H:</span> {{PrevEast:.3}} / {{PrevNorth:.3}} / {{PrevElev:.3}} m</span> <span class="adat"><span class="cimke">HRMS / VRMS:</span> {{PrevHRMS}} / {{PrevVRMS}} m</span> <span class="adat"><span class="cimke">PDOP:</span> {{PrevPDOP}}</span> <span class="adat"><span class="cimke">Eltérés ΔY / ΔX / ΔH:</span> {{RepeatdEast}} / {{RepeatdNorth}} / {{RepeatdElev}} m</span> <span class="adat"><span class="cimke">Vízszintes:</span> {{RepeatDist}} m</span> <span class="adat"><span class="cimke">Eltelt idő:</span> {{RepeatInterval}}</span> <span class="adat"><span class="cimke">Minősítés:</span> {{RepeatVerdict}}</span></td></tr>
{{/IF_REPEATED}}
{{#IF_STAKEOUT}}
    <tr class="kituzes"><td></td><td colspan="7"><span class="adat"><b>Ellenőrző mérés</b> – hivatkozott pont: {{StakeoutRefSeq}}. {{StakeoutRefName}}</span> <span class="adat"><span class="cimke">Eltérés ΔY (Kelet):</span> {{dEast}} m</span> <span class="adat"><span class="cimke">ΔX (Észak):</span> {{dNorth}} m</span> <span class="adat"><span class="cimke">ΔH:</span> {{dElev}} m</span></td></tr>
    <tr class="kituzes"><td></td><td colspan="7"><span class="adat"><span class="cimke">Vízszintes eltérés:</span> {{CheckDist}} m</span> <span class="adat"><span class="cimke">Minősítés:</span> {{CheckVerdict}}</span></td></tr>
{{/IF_STAKEOUT}}
  </tbody>
{{/POINTS}}
</table>
{{#IF_COMPARISONS}}
<h2 class="osszevetes">Ismételt és ellenőrző mérések összevetése</h2>
<table class="osszevetes">
  <thead>
    <tr><th>Pont</th><th>Fajta</th><th>Összevetve</th><th>ΔY Kelet (m)</th><th>ΔX Észak (m)</th><th>ΔH (m)</th><th>Vízszintes eltérés (m)</th><th>Eltelt idő</th><th>Minősítés</th></tr>
  </thead>
  <tbody>
{{#COMPARISONS}}
    <tr{{#IF_FAIL}} class="hibas"{{/IF_FAIL}}><td>{{CmpSeqNo}}. {{CmpPName}}</td><td>{{CmpKind}}</td><td>{{CmpRef}}</td><td class="szam">{{CmpdEast}}</td><td class="szam">{{CmpdNorth}}</td><td class="szam">{{CmpdElev}}</td><td class="szam">{{CmpDist}}</td><td class="szam">{{CmpInterval}}</td><td>{{CmpVerdict}}</td></tr>
{{/COMPARISONS}}
  </tbody>
</table>
<p class="megj">Az eltérések a korábbi mérés (ismételt mérésnél az első, ellenőrzésnél a hivatkozott pont) mínusz a későbbi.</p>
{{/IF_COMPARISONS}}
<!-- A mérés képei és a jegyzőkönyv forrásai. -->
{{#IF_TIMELINE}}
<h2 class="bizonyitek">A mérések időrendje</h2>
<div class="kep">{{OccupationTimeline}}</div>
{{/IF_TIMELINE}}
{{#IF_DIFFERENCES}}
<h2 class="bizonyitek">Ismételt és ellenőrző mérések eltérései</h2>
<div class="kep">{{DifferenceScatter}}</div>
{{/IF_DIFFERENCES}}
{{#IF_PROVENANCE}}
<div class="keszito">
<h2 class="bizonyitek">A jegyzőkönyv forrásai</h2>
<table class="forras">
  <colgroup><col style="width:15%"><col style="width:22%"><col style="width:9%"><col style="width:15%"><col style="width:39%"></colgroup>
  <thead><tr><th>Bemenet</th><th>Fájl</th><th>Méret (bájt)</th><th>Módosítva</th><th>SHA-256</th></tr></thead>
  <tbody>
{{#INPUT_FILES}}
    <tr><td>{{InputKind}}</td><td>{{InputName}}</td><td class="szam">{{InputSize}}</td><td>{{InputModified}}</td><td class="hash">{{InputSha256}}</td></tr>
{{/INPUT_FILES}}
  </tbody>
</table>
<p class="megj">Program: {{ProgramName}} {{ProgramVersion}}. Beállítások: {{SettingsSummary}}. A fájlok a jegyzőkönyv készítésekor olvasott helyi másolatok; az SHA-256 ujjlenyomat egyezése igazolja, hogy egy fájl azonos azzal, amelyből a jegyzőkönyv készült.</p>
</div>
{{/IF_PROVENANCE}}
<p class="lab">Készült: {{GeneratedAt}} – {{OperatorName}} · Projekt: {{ProjectName}} · Műszer: {{InstrumentType}} ({{InstrumentSerial}}), VITEL {{VitelLicense}}</p>
{{! Fényképmelléklet: a projekt Images mappájának képei bélyegképpel, a felvétel idejével (EXIF) és az időben legközelebbi mért ponttal. A képeket a program csak akkor olvassa be, ha a sablon kiírja őket. }}
{{#IF_PHOTOS}}
<style>
  /* A fényképmelléklet új oldalon kezdődik; egy kép adatai nem törnek két oldalra. */
  .fotok { break-before: page; page-break-before: always; }
  h2.fotok { font-size: 11pt; margin: 0 0 2mm 0; }
  .foto { display: inline-block; vertical-align: top; width: 59mm; margin: 0 2mm 3mm 0; break-inside: avoid; page-break-inside: avoid; font-size: 7.3pt; }
  .foto img { display: block; max-width: 59mm; max-height: 44mm; border: 0.2mm solid #999; }
  .foto .nincskep { width: 57mm; height: 14mm; border: 0.2mm dashed #999; color: #666; text-align: center; line-height: 14mm; overflow: hidden; }
  .foto .fajl { font-weight: bold; overflow-wrap: anywhere; margin-top: 0.8mm; }
</style>
<div class="fotok">
<h2 class="fotok">Melléklet: fényképek ({{PhotoCount}})</h2>
<p class="megj">A felvétel ideje a kép EXIF adataiból (a fényképezőgép helyi ideje); ahol nincs, „ismeretlen”. A pont az időben legközelebbi mért pont, legfeljebb {{PhotoPointMaxMinutes}} perc eltéréssel (az eltérés a kép ideje mínusz a mérés ideje). Bélyegkép legfeljebb {{PhotoThumbnailSide}} képpont oldalhosszal, legfeljebb {{PhotoThumbnailLimit}} képhez.</p>
{{#IF_PHOTOS_OVER_LIMIT}}
<p class="figyelem">A dokumentum méretének korlátozása miatt {{PhotoOverLimitCount}} kép bélyegkép nélkül szerepel, további {{PhotoUnlistedCount}} kép nincs felsorolva.</p>
{{/IF_PHOTOS_OVER_LIMIT}}
{{#PHOTOS}}
<div class="foto">{{#IF_THUMBNAIL}}<img src="{{PhotoThumbnail}}" alt="{{PhotoName}}">{{/IF_THUMBNAIL}}{{#IF_NO_THUMBNAIL}}<div class="nincskep">{{PhotoNote}}</div>{{/IF_NO_THUMBNAIL}}
  <div class="fajl">{{PhotoSeqNo}}. {{PhotoName}}</div>
  <div><span class="cimke">Készült:</span> {{PhotoTime}}</div>
  <div><span class="cimke">Pont:</span> {{#IF_PHOTO_POINT}}{{PhotoPoint}} ({{PhotoPointDistanceTime}}){{/IF_PHOTO_POINT}}{{#IF_NO_PHOTO_POINT}}nincs a közelében mért pont{{/IF_NO_PHOTO_POINT}}</div>
</div>
{{/PHOTOS}}
</div>
{{/IF_PHOTOS}}
</body>
</html>
