IF_X|{{#IF_X}}
{{PName:-1000}}
{{/IF_X}}{{#POINTS}}{{Lat:1000.1000}}{{/POINTS}}