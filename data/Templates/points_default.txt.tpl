Koordináta jegyzék
==================

Projekt:        {{ProjectName}}
Felmérő:        {{OperatorName}}
Műszer:         {{InstrumentType}} (gyári szám: {{InstrumentSerial}})
VITEL szám:     {{VitelLicense}}
Készült:        {{GeneratedAt}}
Koordináták:    EOV (Y = Kelet, X = Észak), méterben
Pontok:         {{PointCount}} (mért: {{MeasuredCount}}; FIX {{FixCount}}, FLOAT {{FloatCount}}, egyéb {{OtherSolutionCount}})
Legnagyobb:     HRMS {{WorstHRMS}} m ({{WorstHRMSPoint}}), VRMS {{WorstVRMS}} m ({{WorstVRMSPoint}}), PDOP {{WorstPDOP}} ({{WorstPDOPPoint}})
Tűréshatárok:   {{BreachCount}} pont túllépi; ismételt mérés {{RepeatCount}} (eltér: {{RepeatFailCount}}), ellenőrző mérés {{CheckCount}} (eltér: {{CheckFailCount}}), referencia nélkül {{CheckUnmatchedCount}}
{{#IF_BREACHES}}
FIGYELEM:       a "!" jelű pontok túllépik a tűréshatárokat.
{{/IF_BREACHES}}
Pontosság:      {{AccuracyStatement}}

 Ssz. Pontszám       EOV Y (Kelet)   EOV X (Észak)   Magasság  Kód
----- ------------ --------------- --------------- ----------  --------------------
{{#POINTS}}
{{SeqNo:5}} {{PName:-12}} {{East:15.3}} {{North:15.3}} {{Elev:10.3}}  {{CodeName}}
{{#IF_BREACH}}
    ! tűréshatár-túllépés: {{QualityVerdict}}
{{/IF_BREACH}}
{{/POINTS}}
----- ------------ --------------- --------------- ----------  --------------------
{{#IF_PROVENANCE}}

Készült ezekből ({{ProgramName}} {{ProgramVersion}}):
{{#INPUT_FILES}}
  {{InputName}}, {{InputSize}} bájt, módosítva {{InputModified}}
    SHA-256 {{InputSha256}}
{{/INPUT_FILES}}
Beállítások:    {{SettingsSummary}}
{{/IF_PROVENANCE}}
