Koordináta jegyzék
==================

Projekt:        {{ProjectName}}
Felmérő:        {{OperatorName}}
Műszer:         {{InstrumentType}} (gyári szám: {{InstrumentSerial}})
VITEL szám:     {{VitelLicense}}
Készült:        {{GeneratedAt}}
Koordináták:    EOV (Y = Kelet, X = Észak), méterben

 Ssz. Pontszám       EOV Y (Kelet)   EOV X (Észak)   Magasság  Kód
----- ------------ --------------- --------------- ----------  --------------------
{{#POINTS}}
{{SeqNo:5}} {{PName:-12}} {{East:15.3}} {{North:15.3}} {{Elev:10.3}}  {{CodeName}}
{{/POINTS}}
----- ------------ --------------- --------------- ----------  --------------------
