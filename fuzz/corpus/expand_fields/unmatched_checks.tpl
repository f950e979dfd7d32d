{{CheckCount}} {{CheckUnmatchedCount}} {{ComparisonCount}}
{{#IF_COMPARISONS}}{{#COMPARISONS}}{{CmpSeqNo}}. {{CmpPName}} {{CmpKind}} [{{CmpRef}}] {{CmpRefSeq}} {{CmpDist:8.3}} {{CmpVerdict}}{{#IF_FAIL}}!{{/IF_FAIL}} {{CmpFail}}
{{/COMPARISONS}}{{/IF_COMPARISONS}}{{#POINTS}}{{PName}}{{#IF_STAKEOUT}} {{CheckVerdict}}{{/IF_STAKEOUT}}
{{/POINTS}}
