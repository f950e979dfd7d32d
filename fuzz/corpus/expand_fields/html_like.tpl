<html><body><h1>{{ProjectName}}</h1>
{{#POINTS}}<p>{{PName}} {{SeqNo:.2}} {{CorrectionAge:-9}}</p>
{{/POINTS}}{{#POINTS}}{{PName}}{{/POINTS}}</body>