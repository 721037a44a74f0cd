# Usage: /usr/bin/python3 merge_subsets.py rubik-latin-wght-normal.woff2 rubik-latin-ext-wght-normal.woff2 Rubik-Variable.ttf
# (the woff2 files of the fontsource variable Rubik package, 5.3.0; needs python3-fonttools and python3-brotli).
# Merges the latin-ext subset of the Rubik variable font into the latin subset (fontTools.merge
# does not handle variable fonts). Glyph outlines, their variations, advances and cmap entries are
# merged; layout features (kerning, mark positioning) stay those of the latin subset.
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib.varStore import OnlineVarStoreBuilder

base = TTFont(sys.argv[1]); ext = TTFont(sys.argv[2])
for f in (base, ext):
    for tag in f.keys():
        f[tag]  # decompile everything before the glyph order changes
    f.flavor = None
order = list(base.getGlyphOrder())
known = set(order)
new = [g for g in ext.getGlyphOrder() if g not in known]
order += new
base.setGlyphOrder(order)
glyf = base['glyf']; glyf.glyphOrder = order
for g in new:
    glyph = ext['glyf'][g]
    glyph.expand(ext['glyf'])
    glyf.glyphs[g] = glyph
    base['hmtx'].metrics[g] = ext['hmtx'].metrics[g]
    if g in ext['gvar'].variations:
        base['gvar'].variations[g] = ext['gvar'].variations[g]
for table in base['cmap'].tables:
    if not table.isUnicode():
        continue
    for code, name in ext.getBestCmap().items():
        if code not in table.cmap and (table.format != 4 or code <= 0xFFFF):
            table.cmap[code] = name
gdef = base['GDEF'].table; ext_gdef = ext['GDEF'].table
if gdef.GlyphClassDef and ext_gdef.GlyphClassDef:
    for g in new:
        if g in ext_gdef.GlyphClassDef.classDefs:
            gdef.GlyphClassDef.classDefs[g] = ext_gdef.GlyphClassDef.classDefs[g]
# Rebuild HVAR over the merged glyph order: without it advances would vary only through gvar's
# phantom points, which costs the shaper an outline decode per glyph.
def advance_deltas(font, glyph):
    table = font['HVAR'].table
    store = table.VarStore
    index = table.AdvWidthMap.mapping[glyph]
    data = store.VarData[index >> 16]
    row = data.Item[index & 0xFFFF]
    deltas = {}
    for region_index, delta in zip(data.VarRegionIndex, row):
        region = store.VarRegionList.Region[region_index]
        axes = font['fvar'].axes
        support = {axes[i].axisTag: (a.StartCoord, a.PeakCoord, a.EndCoord)
                   for i, a in enumerate(region.VarRegionAxis) if a.PeakCoord != 0}
        deltas[tuple(sorted(support.items()))] = delta
    return deltas

builder = OnlineVarStoreBuilder([a.axisTag for a in base['fvar'].axes])
mapping = {}
for g in order:
    deltas = advance_deltas(base if g in known else ext, g)
    supports = [{}] + [dict(k) for k in deltas]  # the first entry stands for the default master
    builder.setSupports(supports)
    mapping[g] = builder.storeDeltas([0] + list(deltas.values()))
store = builder.finish()
hvar = base['HVAR'].table
hvar.VarStore = store
hvar.AdvWidthMap.mapping = mapping
base['hhea'].numberOfHMetrics = len(order)
# The subsets name their default instance "Rubik Light"; the typographic family is plain Rubik.
base['name'].setName('Rubik', 16, 3, 1, 0x409)
base.save(sys.argv[3])
print(len(order), 'glyphs,', len(base.getBestCmap()), 'code points')
