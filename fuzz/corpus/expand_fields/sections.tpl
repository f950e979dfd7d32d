H
{{#POINTS}}
{{#IF_NEW_BASE}}
Base: {{BaseName}} {{BaseLat:.3}}
{{/IF_NEW_BASE}}
{{PName:-6}}|{{East:12.3}}|{{Elev:8.}}
{{#IF_STAKEOUT}}
{{StakeoutRefName}} {{dNorth:.4}}
{{/IF_STAKEOUT}}
{{/POINTS}}
F {{ProjectName}}