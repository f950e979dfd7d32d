{{! Koordináta jegyzék táblázatkezelőhöz (CSV), ahogy egy magyar beállítású Excel vagy LibreOffice Calc megnyitja:
    pontosvessző az elválasztó, tizedesvessző, UTF-8 kódolás bájtsorrend-jellel (BOM), első sor a fejléc.
    A sablon eszközei, amelyek más sablonban is használhatók:
    - ez a megjegyzés: kettős kapcsos zárójel és felkiáltójel között, a kimenetbe nem kerül;
    - BOM jelölő (kettős kapcsos zárójelben #BOM): a kész fájl a bájtsorrend-jellel kezdődik;
    - formátumjelzők a mező végén: "," tizedesvesszővel írja a számot (East:.3, = 3 tizedes, vesszővel),
      "q" a szöveget CSV-cellaként idézi, ha pontosvessző, vessző, idézőjel vagy sortörés van benne,
      és a képletnek látszó szöveg (=, +, -, @ az elején) elé aposztrófot tesz.
    A pont nélküli magasság (csak adatbázisban tárolt pont) és a GNSS-adatok üres cellák. }}
{{#BOM}}
Ssz.;Pontszám;EOV Y (Kelet);EOV X (Észak);Magasság;Kód;Kódnév;Pont típusa;Szélesség (WGS84);Hosszúság (WGS84);Megoldás;Dátum;Idő
{{#POINTS}}
{{SeqNo}};{{PName:q}};{{East:.3,}};{{North:.3,}};{{Elev:.3,}};{{CodeNumber}};{{CodeName:q}};{{PType:q}};{{Lat:.8,}};{{Lon:.8,}};{{Solution:q}};{{LocalDate}};{{LocalTime}}
{{/POINTS}}
