/*
 * Writes survey points and CAD entities as an R12-style DXF drawing. The output runs in order: a
 * header, the layer and style tables, one point block with its attribute definitions, an INSERT
 * per point, the drawable entities, and EOF. Every group passes through TDxfGroupWriter, so
 * WriteDrawing serves both the in-memory result and a file stream that is committed after the last
 * flush. The layer table and the entities map names through the same DxfLayerName, so every
 * entity's layer is listed.
 */
#include "exports/dxf_writer.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "exports/dxf_group_writer.hpp"

namespace velmaro {

namespace {

// The block name is also the layer of every INSERT and the first of the fixed layers.
constexpr std::string_view kPointBlock = "GEOD_PONT";
constexpr std::string_view kPointMarkerLayer = "GEOD_PONT_JEL";
constexpr std::string_view kDefaultLayer = "0";
constexpr std::string_view kUnknownLayer = "CAD_ISMERETLEN";
constexpr std::string_view kLineType = "CONTINUOUS";
constexpr std::string_view kTextStyle = "STANDARD";
constexpr std::string_view kComment = "Velmaro Survey Report";

struct TLayerDef {
  std::string_view Name;
  int32_t Aci;
};

// The layers every drawing has, in table order.
constexpr std::array<TLayerDef, 7> kFixedLayers{{
    {"GEOD_PONT", 7},
    {"GEOD_PONT_JEL", 5},
    {"GEOD_PONT_SZAM", 1},
    {"GEOD_PONT_KOD", 3},
    {"GEOD_PONT_LEIRAS", 4},
    {"GEOD_PONT_MAGASSAG", 2},
    {"0", 7},
}};
// The LAYER table's count group is fixed; readers take the entries that follow.
constexpr int kLayerTableCount = 6;

// The attributes of the point block. X and Y are block units; an insertion
// scales them by the insert scale.
struct TAttributeDef {
  std::string_view Layer;
  std::string_view Tag;
  std::string_view Prompt;
  double X;
  double Y;
  bool RightJustified;
  bool Invisible;
};

// The enumerators follow kAttributes in order; WriteInsert fills values by these indices and
// writes them back by position, so the two must stay aligned.
enum class TAttributeIndex : size_t {
  Name,
  CodeName,
  Code,
  Height,
  Solution,
  VStdDev,
  HStdDev,
  Pdop,
  Project,
  Date,
  Count
};
constexpr size_t kAttributeCount = static_cast<size_t>(TAttributeIndex::Count);

// X and Y put the visible texts around the point marker, with the right-justified height to its
// left; the last six are invisible and at the origin, carrying data only.
constexpr std::array<TAttributeDef, kAttributeCount> kAttributes{{
    {"GEOD_PONT_SZAM", "PSZ", "Pontszam", 0.5, 0.7, false, false},
    {"GEOD_PONT_LEIRAS", "LEIRAS", "Pontleiras", 0.5, -0.7, false, false},
    {"GEOD_PONT_KOD", "KOD", "Pontkod", 0.5, -2.0, false, false},
    {"GEOD_PONT_MAGASSAG", "MAG", "Magassag", -0.5, -0.7, true, false},
    {"0", "MEGOLDAS", "Megoldas (FIX/FLOAT)", 0, 0, false, true},
    {"0", "VSTDEV", "V.stdev", 0, 0, false, true},
    {"0", "HSTDEV", "H.stdev", 0, 0, false, true},
    {"0", "PDOP", "PDOP", 0, 0, false, true},
    {"0", "PROJEKT", "Projekt neve", 0, 0, false, true},
    {"0", "DATUM", "Meres datuma", 0, 0, false, true},
}};

// Polyline and vertex flags of the R12 POLYLINE entity.
constexpr int kPolylineClosed = 1;
constexpr int kPolyline3D = 8;
constexpr int kVertex3D = 32;
// An elevation within this of the first vertex's counts as equal; all equal makes the polyline a
// flat one.
constexpr double kFlatTolerance = 0.000001;

constexpr double kMinTextHeight = 0.01;  // exclusive
constexpr double kMaxTextHeight = 20.0;  // inclusive
constexpr double kFallbackTextHeight = 0.5;

// Each of these, and every byte below 32, becomes '_' in a layer name.
constexpr std::string_view kLayerNameForbidden = "\"*,/:;<=>?\\|";

using TLayerNameSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;

// Declares the file version and the Windows-1250 code page that the group writer produces, and
// sets $PDMODE and $PDSIZE for how points are shown.
void WriteHeader(TDxfGroupWriter& w) {
  w.Fixed(0, "SECTION");
  w.Fixed(2, "HEADER");
  w.Fixed(9, "$ACADVER");
  w.Fixed(1, "AC1009");
  w.Fixed(9, "$DWGCODEPAGE");
  w.Fixed(3, "ANSI_1250");
  w.Fixed(9, "$PDMODE");
  w.Int(70, 3);
  w.Fixed(9, "$PDSIZE");
  w.Real(40, 0.3);
  w.Fixed(0, "ENDSEC");
}

// The name goes through Text, which converts it to the code page and blanks any line break.
void WriteLayerEntry(TDxfGroupWriter& w, std::string_view name, int32_t aci) {
  w.Fixed(0, "LAYER");
  w.Text(2, name);
  w.Int(70, 0);
  w.Int(62, aci);
  w.Fixed(6, kLineType);
}

void WriteTables(TDxfGroupWriter& w, const TCadEntityArray& entities) {
  w.Fixed(0, "SECTION");
  w.Fixed(2, "TABLES");
  w.Fixed(0, "TABLE");
  w.Fixed(2, "LAYER");
  w.Int(70, kLayerTableCount);
  for (const TLayerDef& layer : kFixedLayers) WriteLayerEntry(w, layer.Name, layer.Aci);
  // The first entity on a layer decides its colour; "0" is already listed.
  // Names are compared as they will stand in the file, so two names that only
  // differ in characters the code page cannot show get one entry.
  TLayerNameSet seen{std::string(kDefaultLayer)};
  for (const TCadEntity& entity : entities) {
    const std::string name = DxfLayerName(entity.LayerName);
    // The set ignores case and keys on the converted name: "Fal" and "FAL", or "aŁ" and "aÇ" (both
    // "a?"), share the entry written for whichever came first.
    if (!seen.insert(Utf8ToCp1250(name)).second) continue;
    WriteLayerEntry(w, name, ColorToAci(entity.Color));
  }
  w.Fixed(0, "ENDTAB");

  w.Fixed(0, "TABLE");
  w.Fixed(2, "STYLE");
  w.Int(70, 1);
  w.Fixed(0, "STYLE");
  w.Fixed(2, kTextStyle);
  w.Int(70, 0);
  w.Fixed(40, "0.0");
  w.Fixed(41, "1.0");
  w.Fixed(50, "0.0");
  w.Int(71, 0);
  w.Fixed(42, "1.0");
  w.Fixed(3, "txt");
  w.Fixed(4, "");
  w.Fixed(0, "ENDTAB");
  w.Fixed(0, "ENDSEC");
}

void WriteBlocks(TDxfGroupWriter& w) {
  w.Fixed(0, "SECTION");
  w.Fixed(2, "BLOCKS");
  w.Fixed(0, "BLOCK");
  w.Fixed(8, kDefaultLayer);
  w.Fixed(2, kPointBlock);
  w.Int(70, 2);  // the block has attribute definitions
  w.Fixed(10, "0.0");
  w.Fixed(20, "0.0");
  w.Fixed(30, "0.0");
  w.Fixed(0, "POINT");
  w.Fixed(8, kPointMarkerLayer);
  w.Fixed(10, "0.0");
  w.Fixed(20, "0.0");
  w.Fixed(30, "0.0");
  // Each definition gets height 1.0 and an empty default; an INSERT's scale turns these into real
  // sizes.
  for (const TAttributeDef& a : kAttributes) {
    w.Fixed(0, "ATTDEF");
    w.Fixed(8, a.Layer);
    w.Real(10, a.X);
    w.Real(20, a.Y);
    w.Real(30, 0.0);
    w.Real(40, 1.0);
    w.Fixed(1, "");
    w.Fixed(2, a.Tag);
    w.Fixed(3, a.Prompt);
    w.Int(70, a.Invisible ? 1 : 0);
    // Right justification also needs the alignment point, written here equal to the insertion
    // point.
    if (a.RightJustified) {
      w.Int(72, 2);
      w.Real(11, a.X);
      w.Real(21, a.Y);
      w.Real(31, 0.0);
    }
    w.Fixed(7, kTextStyle);
  }
  w.Fixed(0, "ENDBLK");
  w.Fixed(8, kDefaultLayer);
  w.Fixed(0, "ENDSEC");
}

// Writes one point as an INSERT of the block, one ATTRIB per definition and a SEQEND, as group 66
// announces.
void WriteInsert(TDxfGroupWriter& w, const TSurveyPoint& p, std::string_view projectName, std::string_view date,
                 double scale) {
  const double e = p.East, n = p.North, h = p.Elev;
  w.Fixed(0, "INSERT");
  w.Fixed(8, kPointBlock);
  w.Fixed(2, kPointBlock);
  w.Int(66, 1);  // attributes follow
  w.Real(10, e);
  w.Real(20, n);
  w.Real(30, h);
  w.Real(41, scale);
  w.Real(42, scale);
  w.Real(43, scale);

  // The numbers are short enough to stay inside their strings.
  const std::string code = IntToStr(p.CodeNumber), height = FormatFixed(h, 3), vrms = FormatFixed(p.VRMS, 3),
                    hrms = FormatFixed(p.HRMS, 3), pdop = FormatFixed(p.PDOP, 3);
  // Views into p, the local number strings and the arguments; all of them outlive the loop below.
  std::array<std::string_view, kAttributeCount> values;
  auto value = [&](TAttributeIndex a) -> std::string_view& { return values[static_cast<size_t>(a)]; };
  value(TAttributeIndex::Name) = p.PName;
  value(TAttributeIndex::CodeName) = p.CodeName;
  value(TAttributeIndex::Code) = code;
  value(TAttributeIndex::Height) = height;
  value(TAttributeIndex::Solution) = p.Solution;
  value(TAttributeIndex::VStdDev) = vrms;
  value(TAttributeIndex::HStdDev) = hrms;
  value(TAttributeIndex::Pdop) = pdop;
  value(TAttributeIndex::Project) = projectName;
  value(TAttributeIndex::Date) = date;

  for (size_t i = 0; i < kAttributeCount; ++i) {
    const TAttributeDef& a = kAttributes[i];
    // Positions are absolute: with scale 2, the name of a point at East 100, North 200 lands at
    // 101.0, 201.4, with text height 2.
    const double x = e + a.X * scale;
    const double y = n + a.Y * scale;
    w.Fixed(0, "ATTRIB");
    w.Fixed(8, a.Layer);
    w.Real(10, x);
    w.Real(20, y);
    w.Real(30, h);
    w.Real(40, scale);
    w.Text(1, values[i]);
    w.Fixed(2, a.Tag);
    w.Int(70, a.Invisible ? 1 : 0);
    if (a.RightJustified) {
      w.Int(72, 2);
      w.Real(11, x);
      w.Real(21, y);
      w.Real(31, h);
    }
    w.Fixed(7, kTextStyle);
  }
  w.Fixed(0, "SEQEND");
  w.Fixed(8, kDefaultLayer);
}

bool IsFinite(const TCadVertex& v) { return std::isfinite(v.North) && std::isfinite(v.East) && std::isfinite(v.Elev); }

// East, North and Elev go under xCode, xCode+10 and xCode+20, so 10 gives the 10/20/30 point and
// 11 the 11/21/31 one.
void WritePoint3(TDxfGroupWriter& w, int xCode, const TCadVertex& v) {
  w.Real(xCode, v.East);
  w.Real(xCode + 10, v.North);
  w.Real(xCode + 20, v.Elev);
}

// A vertex with a coordinate that is not a number would put the entity at an
// arbitrary place; such entities are left out like incomplete ones.
bool IsDrawable(const TCadEntity& entity) {
  for (const TCadVertex& v : entity.Vertices)
    if (!IsFinite(v)) return false;
  // Two vertices for a polyline, one for a circle or text, plus a positive finite radius or
  // non-blank text; any other kind is never written.
  switch (entity.Kind) {
    case TCadEntityKind::Polyline:
      return entity.Vertices.size() >= 2;
    case TCadEntityKind::Circle:
      return !entity.Vertices.empty() && entity.Radius > 0 && std::isfinite(entity.Radius);
    case TCadEntityKind::Text:
      return !entity.Vertices.empty() && !TrimView(entity.Text).empty();
    default:
      return false;
  }
}

void WriteEntity(TDxfGroupWriter& w, const TCadEntity& entity) {
  if (!IsDrawable(entity)) return;
  const std::string layer = DxfLayerName(entity.LayerName);
  const TCadVertexArray& vs = entity.Vertices;
  switch (entity.Kind) {
    case TCadEntityKind::Polyline: {
      // Exactly two vertices become a plain LINE, and the Closed flag plays no part then.
      if (vs.size() == 2) {
        w.Fixed(0, "LINE");
        w.Text(8, layer);
        WritePoint3(w, 10, vs[0]);
        WritePoint3(w, 11, vs[1]);
        return;
      }
      bool flat = true;
      for (const TCadVertex& v : vs)
        if (!(std::fabs(v.Elev - vs.front().Elev) <= kFlatTolerance)) flat = false;
      int flags = entity.Closed ? kPolylineClosed : 0;
      if (!flat) flags += kPolyline3D;
      w.Fixed(0, "POLYLINE");
      w.Text(8, layer);
      w.Int(66, 1);
      w.Int(70, flags);
      w.Real(10, 0.0);
      w.Real(20, 0.0);
      w.Real(30, 0.0);
      for (const TCadVertex& v : vs) {
        w.Fixed(0, "VERTEX");
        w.Text(8, layer);
        WritePoint3(w, 10, v);
        w.Int(70, flat ? 0 : kVertex3D);
      }
      w.Fixed(0, "SEQEND");
      w.Text(8, layer);
      return;
    }
    case TCadEntityKind::Circle:
      w.Fixed(0, "CIRCLE");
      w.Text(8, layer);
      WritePoint3(w, 10, vs.front());
      w.Real(40, entity.Radius);
      return;
    case TCadEntityKind::Text: {
      const double h = entity.TextHeight;
      w.Fixed(0, "TEXT");
      w.Text(8, layer);
      WritePoint3(w, 10, vs.front());
      // A height outside (0.01, 20] falls back to 0.5: 0.01 itself is refused, 20 kept.
      w.Real(40, (h > kMinTextHeight && h <= kMaxTextHeight) ? h : kFallbackTextHeight);
      w.Text(1, entity.Text);
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Trims, gives the fallback layer for a blank name, and turns each forbidden or control byte into
// '_'; UTF-8 multi-byte bytes are 0x80 or above and pass untouched, so "A/B" becomes "A_B".
std::string DxfLayerName(std::string_view name) {
  std::string out(TrimView(name));
  if (out.empty()) return std::string(kUnknownLayer);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || kLayerNameForbidden.find(c) != std::string_view::npos) c = '_';
  return out;
}

// Zero, and greys whose red is within 7 of green and green within 7 of blue, give 7. Other colours
// take the palette entry nearest in squared RGB distance, the first on a tie: for 0xFF8000, orange
// is at 1369 and yellow at 16129, so 30.
int32_t ColorToAci(uint32_t color) {
  if (color == 0) return 7;
  const int red = static_cast<int>((color >> 16) & 0xFF);
  const int green = static_cast<int>((color >> 8) & 0xFF);
  const int blue = static_cast<int>(color & 0xFF);
  if (std::abs(red - green) < 8 && std::abs(green - blue) < 8) return 7;

  struct TPaletteEntry {
    int32_t Aci;
    int Red, Green, Blue;
  };
  static constexpr std::array<TPaletteEntry, 10> kPalette{{
      {1, 255, 0, 0},
      {2, 255, 255, 0},
      {3, 0, 255, 0},
      {4, 0, 255, 255},
      {5, 0, 0, 255},
      {6, 255, 0, 255},
      {7, 255, 255, 255},
      {8, 128, 128, 128},
      {9, 192, 192, 192},
      {30, 255, 165, 0},
  }};
  int32_t best = 7;
  int bestDistance = std::numeric_limits<int>::max();
  for (const TPaletteEntry& entry : kPalette) {
    const int dr = red - entry.Red, dg = green - entry.Green, db = blue - entry.Blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = entry.Aci;
    }
  }
  return best;
}

namespace {

// Order matters: entity layers are listed in the tables and the block is defined before the
// ENTITIES section uses them; points are written before the other entities.
void WriteDrawing(TDxfGroupWriter& w, const TSurveyPointArray& points, const TCadEntityArray& entities,
                  std::string_view projectName, TDateTime measurementDate, double insertScale) {
  const std::string date = FormatDate(measurementDate);
  WriteHeader(w);
  WriteTables(w, entities);
  WriteBlocks(w);
  w.Fixed(999, kComment);
  w.Fixed(0, "SECTION");
  w.Fixed(2, "ENTITIES");
  for (const TSurveyPoint& p : points) WriteInsert(w, p, projectName, date, insertScale);
  for (const TCadEntity& entity : entities) WriteEntity(w, entity);
  w.Fixed(0, "ENDSEC");
  w.Fixed(0, "EOF");
}

}  // namespace

std::string BuildDxfBytes(const TSurveyPointArray& points, const TCadEntityArray& entities,
                          std::string_view projectName, TDateTime measurementDate, double insertScale) {
  // Without a sink the whole drawing stays in memory until TakeBytes.
  TDxfGroupWriter w;
  WriteDrawing(w, points, entities, projectName, measurementDate, insertScale);
  return w.TakeBytes();
}

void WriteDxfFile(const std::filesystem::path& fileName, const TSurveyPointArray& points,
                  const TCadEntityArray& entities, std::string_view projectName, TDateTime measurementDate,
                  double insertScale) {
  TAtomicFileStream file(fileName);
  TDxfGroupWriter w(file);
  WriteDrawing(w, points, entities, projectName, measurementDate, insertScale);
  // Flush must precede Commit, or the last partial piece would be missing from the committed file.
  w.Flush();
  file.Commit();
}

}  // namespace velmaro
