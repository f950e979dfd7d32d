{{PointCount}} {{BreachCount}}{{#IF_BREACHES}}FIGYELEM {{BreachCount}}{{/IF_BREACHES}}
{{#IF_COMPARISONS}}{{#COMPARISONS}}{{CmpKind}} {{CmpPName}} {{CmpRefName}} {{CmpdElev:.3}} {{CmpDist:.3}} {{CmpInterval}} {{CmpVerdict}}{{#IF_FAIL}}!{{/IF_FAIL}}
{{/COMPARISONS}}{{/IF_COMPARISONS}}{{#POINTS}}{{PName}}{{#IF_BREACH}} ! {{QualityVerdict}}{{/IF_BREACH}}{{#IF_REPEATED}} {{PrevEast}} {{RepeatDist}} {{RepeatVerdict}}{{/IF_REPEATED}} {{CheckDist}}
{{/POINTS}}{{WorstHRMSPoint}}
