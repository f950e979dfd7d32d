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
| PDOP | {{PDOP}} |
| Műholdak (használt / követett) | {{SatUsed}} / {{SatTracked}} |
| Elevációs maszk (°) | {{CutoffAngle}} |
| Dőléskompenzáció | {{TiltCompensation}} |
| Korrekció kora | {{CorrectionAge}} |
| Antennamagasság (m) | {{PoleHeight}} |
| WGS84 szélesség (°) | {{Lat}} |
| WGS84 hosszúság (°) | {{Lon}} |
| WGS84 ellipszoidi magasság (m) | {{Alt}} |
{{#IF_STAKEOUT}}

**Ellenőrző mérés** – hivatkozott pont: {{StakeoutRefSeq}}. {{StakeoutRefName}}

| Eltérés | Észak (m) | Kelet (m) | Magasság (m) |
|:--------|----------:|----------:|-------------:|
| hivatkozott − mért | {{dNorth}} | {{dEast}} | {{dElev}} |
{{/IF_STAKEOUT}}

{{/POINTS}}
---

*Készült: {{GeneratedAt}} – {{OperatorName}}*
