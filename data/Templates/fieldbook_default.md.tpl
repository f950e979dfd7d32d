# Mérési jegyzőkönyv

| Adat | Érték |
|:-----|:------|
| Projekt | {{ProjectName}} |
| Felmérő | {{OperatorName}} |
| Műszer típusa | {{InstrumentType}} |
| Műszer gyári száma | {{InstrumentSerial}} |
| VITEL szám | {{VitelLicense}} |
| Készült | {{GeneratedAt}} |

Koordináták: EOV, Y = Kelet, X = Észak, magasság méterben. Az időpontok helyi idő szerint és UTC-ben szerepelnek.

## Minőségi összesítés

| Adat | Érték |
|:-----|:------|
| Pontok száma (ebből mért) | {{PointCount}} ({{MeasuredCount}}) |
| Megoldás: FIX / FLOAT / egyéb | {{FixCount}} / {{FloatCount}} / {{OtherSolutionCount}} |
| Legnagyobb HRMS (m) | {{WorstHRMS}} ({{WorstHRMSPoint}}) |
| Legnagyobb VRMS (m) | {{WorstVRMS}} ({{WorstVRMSPoint}}) |
| Legnagyobb PDOP | {{WorstPDOP}} ({{WorstPDOPPoint}}) |
| Tűréshatárt túllépő pontok | {{BreachCount}} |
| Ismételt mérések (ebből eltérés a megengedettnél nagyobb) | {{RepeatCount}} ({{RepeatFailCount}}) |
| Ellenőrző mérések (ebből eltérés a megengedettnél nagyobb) | {{CheckCount}} ({{CheckFailCount}}) |
| Ellenőrző mérések referencia nélkül | {{CheckUnmatchedCount}} |
{{#IF_BREACHES}}

**FIGYELEM:** {{BreachCount}} pont túllépi a tűréshatárokat; ezek a pontoknál „TŰRÉSHATÁR-TÚLLÉPÉS” jelölést kaptak.
{{/IF_BREACHES}}

**Pontosság:** {{AccuracyStatement}}

*95%-os vízszintes hiba = HRMS × {{H95Factor}} (HRMS = √(σÉ² + σK²), kör alakú hibaeloszlás), 95%-os magassági hiba = VRMS × {{V95Factor}}, milliméterre felfelé kerekítve.*

---

{{#POINTS}}
{{#IF_NEW_BASE}}
## Bázisállomás: {{BaseName}}

| Bázis adat | Érték |
|:-----------|:------|
| Korrekciós forrás (mountpoint) | {{BaseMountPoint}} |
| WGS84 szélesség (°) | {{BaseLat}} |
| WGS84 hosszúság (°) | {{BaseLon}} |
| WGS84 ellipszoidi magasság (m) | {{BaseAlt}} |

{{/IF_NEW_BASE}}
### {{SeqNo}}. pont: {{PName}}
{{#IF_BREACH}}

**TŰRÉSHATÁR-TÚLLÉPÉS:** {{QualityVerdict}}
{{/IF_BREACH}}

| Adat | Érték |
|:-----|:------|
| Sorszám | {{SeqNo}} |
| Pontszám | {{PName}} |
| Kódszám | {{CodeNumber}} |
| Kód megnevezése | {{CodeName}} |
| Ponttípus | {{PType}} |
| EOV Y – Kelet (m) | {{East:.3}} |
| EOV X – Észak (m) | {{North:.3}} |
| Magasság (m) | {{Elev:.3}} |
| Mérés ideje (helyi) | {{LocalDate}} {{LocalTime}} |
| Mérés ideje (UTC) | {{UtcDate}} {{UtcTime}} |
| Megoldás | {{Solution}} |
| Epochok száma | {{Epoch}} |
| HRMS (m) | {{HRMS}} |
| VRMS (m) | {{VRMS}} |
| 95%-os vízszintes / magassági hiba (m) | {{H95}} / {{V95}} |
| PDOP | {{PDOP}} |
| Műholdak (használt / követett) | {{SatUsed}} / {{SatTracked}} |
| Elevációs maszk (°) | {{CutoffAngle}} |
| Dőléskompenzáció | {{TiltCompensation}} |
| Korrekció kora | {{CorrectionAge}} |
| Antennamagasság (m) | {{PoleHeight}} |
| WGS84 szélesség (°) | {{Lat}} |
| WGS84 hosszúság (°) | {{Lon}} |
| WGS84 ellipszoidi magasság (m) | {{Alt}} |
{{#IF_REPEATED}}

**Ismételt mérés** – az első mérés: {{PrevLocalDate}} {{PrevLocalTime}}, {{PrevSolution}}, HRMS {{PrevHRMS}} m, VRMS {{PrevVRMS}} m, PDOP {{PrevPDOP}}, műholdak {{PrevSatUsed}}, epochok {{PrevEpoch}}

| Mérés | Kelet (m) | Észak (m) | Magasság (m) |
|:------|----------:|----------:|-------------:|
| első | {{PrevEast:.3}} | {{PrevNorth:.3}} | {{PrevElev:.3}} |
| ismételt | {{East:.3}} | {{North:.3}} | {{Elev:.3}} |
| első − ismételt | {{RepeatdEast}} | {{RepeatdNorth}} | {{RepeatdElev}} |

Vízszintes eltérés: {{RepeatDist}} m · eltelt idő: {{RepeatInterval}} · minősítés: {{RepeatVerdict}}
{{/IF_REPEATED}}
{{#IF_STAKEOUT}}

**Ellenőrző mérés** – hivatkozott pont: {{StakeoutRefSeq}}. {{StakeoutRefName}}

| Eltérés | Észak (m) | Kelet (m) | Magasság (m) |
|:--------|----------:|----------:|-------------:|
| hivatkozott − mért | {{dNorth}} | {{dEast}} | {{dElev}} |

Vízszintes eltérés: {{CheckDist}} m · minősítés: {{CheckVerdict}}
{{/IF_STAKEOUT}}

{{/POINTS}}
{{#IF_COMPARISONS}}
## Ismételt és ellenőrző mérések összevetése

| Pont | Fajta | Összevetve | ΔY Kelet (m) | ΔX Észak (m) | ΔH (m) | Vízszintes eltérés (m) | Eltelt idő | Minősítés |
|:-----|:------|:-----------|-------------:|-------------:|-------:|-----------------------:|:-----------|:----------|
{{#COMPARISONS}}
| {{CmpSeqNo}}. {{CmpPName}} | {{CmpKind}} | {{CmpRef}} | {{CmpdEast}} | {{CmpdNorth}} | {{CmpdElev}} | {{CmpDist}} | {{CmpInterval}} | {{CmpVerdict}} |
{{/COMPARISONS}}

Az eltérések a korábbi mérés (ismételt mérésnél az első, ellenőrzésnél a hivatkozott pont) mínusz a későbbi.

{{/IF_COMPARISONS}}
{{#IF_PROVENANCE}}
## A jegyzőkönyv forrásai

| Bemenet | Fájl | Méret (bájt) | Módosítva | SHA-256 |
|:--------|:-----|-------------:|:----------|:--------|
{{#INPUT_FILES}}
| {{InputKind}} | {{InputName}} | {{InputSize}} | {{InputModified}} | `{{InputSha256}}` |
{{/INPUT_FILES}}

Program: {{ProgramName}} {{ProgramVersion}}. Beállítások: {{SettingsSummary}}.

{{/IF_PROVENANCE}}
---

*Készült: {{GeneratedAt}} – {{OperatorName}}*
