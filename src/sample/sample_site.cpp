/*
 * Generates the site content of a sample project from a seed: a fixed table of nine survey sites,
 * the drawing entities placed around a site and the GIS polygons of its parcels. BuildEntities and
 * BuildPolygons each seed their own TRng from the caller's seed mixed with a different constant,
 * so the two never draw the same sequence. They draw offsets around the site's North, East and
 * Elev, round them to millimetres and serialise each shape into a byte string with the Put*
 * writers. MakePolygon computes perimeter and area from the same ring it encodes, so the stored
 * measures match the stored vertices.
 */
#include "sample/sample_site.hpp"

#include <cmath>

#include "common/text.hpp"
#include "sample/sample_encoding.hpp"
#include "sample/sample_random.hpp"

namespace velmaro::sample {
namespace {

// Each entry follows TSite's field order: project name, EOV north and east, latitude and
// longitude, metres per degree of longitude, terrain height, geoid undulation, then two base
// stations as name, latitude, longitude and height. The project name also becomes a folder name
// and a file stem, and GenerateSampleProject rejects names with path separators.
constexpr std::array<TSite, 9> kSites = {{
    {"Budapest_XI_Bartok_Bela_ut_43",
     236800,
     648900,
     47.4760,
     19.0230,
     75240,
     110,
     43.9,
     {{"BUTE", 47.48090, 19.05650, 180.800}, {"PENC", 47.78960, 19.28160, 291.700}}},
    {"Kecskemet_Petofi_u_12_felmeres",
     177600,
     707300,
     46.9070,
     19.6920,
     76120,
     118,
     44.6,
     {{"KECS", 46.90600, 19.68800, 165.000}, {"CEGL", 47.17500, 19.79900, 140.000}}},
    {"Szeged_Tisza_Lajos_krt_kituzes",
     101900,
     733800,
     46.2530,
     20.1480,
     76980,
     82,
     45.1,
     {{"SZEG", 46.24900, 20.14600, 125.600}, {"HODM", 46.41800, 20.33000, 130.000}}},
    {"Debrecen_ipari_park_hrsz_0214_5",
     246100,
     841900,
     47.5300,
     21.6270,
     75180,
     122,
     42.8,
     {{"DEBR", 47.55300, 21.62300, 170.200}, {"NYIR", 47.95600, 21.71700, 150.000}}},
    {"Gyor_Szechenyi_ter_parkolo",
     262300,
     543700,
     47.6840,
     17.6350,
     74970,
     116,
     44.2,
     {{"GYOR", 47.69300, 17.62800, 160.000}, {"TATA", 47.64800, 18.32900, 180.000}}},
    {"Pecs_Mecsek_utca_telekalakitas",
     80200,
     584700,
     46.0760,
     18.2330,
     77200,
     150,
     45.4,
     {{"PECS", 46.07800, 18.22800, 200.000}, {"KAPO", 46.36100, 17.79600, 190.000}}},
    {"Eger_Var_lejaro_terepfelmeres",
     284200,
     755700,
     47.9030,
     20.3770,
     74670,
     172,
     42.9,
     {{"EGER", 47.89500, 20.38100, 230.000}, {"MISK", 48.10400, 20.79100, 190.000}}},
    {"Godollo_Szent_Janos_u_hrsz_4521",
     248300,
     674600,
     47.5960,
     19.3550,
     75070,
     225,
     43.5,
     {{"GODO", 47.59300, 19.36400, 265.000}, {"PENC", 47.78960, 19.28160, 291.700}}},
    {"Veszprem_Jutasi_ut_kozmu",
     173800,
     566800,
     47.0930,
     17.9110,
     75870,
     250,
     44.8,
     {{"VESZ", 47.09000, 17.91000, 300.000}, {"SZFV", 47.18600, 18.42200, 160.000}}},
}};

// A vertex as the encoders write it: north, east and height, in that order.
struct TXyz {
  double N, E, H;
};

// Layout: version 1, line width, vertex count, then three doubles per vertex, then line type and
// scale. A closed outline must repeat its first vertex, because nothing here closes the ring.
std::string PolylineSimple(const std::vector<TXyz>& v) {  // types 1, 2, 3
  std::string b;
  PutI32(b, 1);      // entity version
  PutF32(b, 0.25F);  // line width
  PutI32(b, static_cast<int32_t>(v.size()));
  for (const TXyz& p : v) {
    PutF64(b, p.N);
    PutF64(b, p.E);
    PutF64(b, p.H);
  }
  PutI32(b, 0);    // line type
  PutF64(b, 1.0);  // line type scale
  return b;
}

// In version 2 a flags word follows the vertex count, and each vertex carries a 1-based point
// number and a bulge after its coordinates, so a reader needs the version to find the trailer.
std::string PolylineWide(const std::vector<TXyz>& v) {  // type 13
  std::string b;
  PutI32(b, 2);
  PutF32(b, 0.35F);
  PutI32(b, static_cast<int32_t>(v.size()));
  PutI32(b, 0);  // flags
  int id = 1;
  for (const TXyz& p : v) {
    PutF64(b, p.N);
    PutF64(b, p.E);
    PutF64(b, p.H);
    PutI32(b, id++);  // vertex point number
    PutF32(b, 0.0F);  // bulge
  }
  PutI32(b, 0);
  PutF64(b, 1.0);
  return b;
}

// Version 3 differs from version 2 in order: the flags come before the vertex count. Vertices
// carry a 1-based number but no bulge.
std::string PolylinePacked(const std::vector<TXyz>& v) {  // type 54
  std::string b;
  PutI32(b, 3);
  PutF32(b, 0.18F);
  PutI32(b, 0);  // flags
  PutI32(b, static_cast<int32_t>(v.size()));
  int id = 1;
  for (const TXyz& p : v) {
    PutF64(b, p.N);
    PutF64(b, p.E);
    PutF64(b, p.H);
    PutI32(b, id++);
  }
  PutI32(b, 0);
  PutF64(b, 1.0);
  return b;
}

// After the same version and width words as the plain polyline come the centre, radius, outline
// width and two zero words.
std::string CircleDetails(const TXyz& c, double radius) {  // type 7
  std::string b;
  PutI32(b, 1);
  PutF32(b, 0.25F);
  PutF64(b, c.N);
  PutF64(b, c.E);
  PutF64(b, c.H);
  PutF64(b, radius);
  PutF32(b, 0.25F);  // outline width
  PutI32(b, 0);      // fill
  PutI32(b, 0);
  return b;
}

// Has no version word. The leading 32-bit length counts the bytes of text, not its characters, and
// is followed by the raw bytes, height, a zero rotation, the anchor point and two single bytes.
std::string TextDetails(std::string_view text, double height, const TXyz& at) {  // type 4
  std::string b;
  PutI32(b, static_cast<int32_t>(text.size()));
  b.append(text);
  PutF64(b, height);
  PutF64(b, 0.0);  // rotation
  PutF64(b, at.N);
  PutF64(b, at.E);
  PutF64(b, at.H);
  PutU8(b, 1);  // alignment
  PutU8(b, 0);
  return b;
}

std::string HatchDetails(const TXyz& at) {  // a kind the report does not draw
  std::string b;
  PutI32(b, 1);
  PutF64(b, at.N);
  PutF64(b, at.E);
  PutF64(b, at.H);
  PutI32(b, 7);  // pattern
  PutF64(b, 0.5);
  return b;
}

}  // namespace

// Wraps any index into the table, negative ones included: with nine sites, -1 gives ((-1 % 9) + 9)
// % 9 = 8, and 10 gives 1.
const TSite& SiteAt(int index) {
  const int n = static_cast<int>(kSites.size());
  return kSites[static_cast<size_t>(((index % n) + n) % n)];
}

int SiteCount() { return static_cast<int>(kSites.size()); }

// Rows cycle through ten shapes by i % 10, so every full block of ten holds one of each kind. Each
// iteration draws five values before the switch, and the tree case draws a sixth, so adding or
// removing a draw shifts every later row for the same seed. Positions fall within 150 m of the
// site and heights within 2 m of its elevation, all rounded to 0.001.
std::vector<TCadEntityRow> BuildEntities(int count, uint64_t seed, const TSite& site) {
  TRng rng(seed ^ 0x5EED0003ull);
  std::vector<TCadEntityRow> rows;
  rows.reserve(static_cast<size_t>(count));
  auto round3 = [](double v) { return RoundTo(v, 0.001); };
  for (int i = 0; static_cast<int>(rows.size()) < count; ++i) {
    const double bn = round3(site.North + rng.Range(-150.0, 150.0));
    const double be = round3(site.East + rng.Range(-150.0, 150.0));
    const double h = round3(site.Elev + rng.Range(-2.0, 2.0));
    const double w = round3(rng.Range(8.0, 16.0));
    const double d = round3(rng.Range(6.0, 12.0));
    // Color keeps its default 0 unless the case sets a colour of its own.
    TCadEntityRow r;
    switch (i % 10) {
      case 0:  // building outline, closed by repeating its first corner; the layer's colour
        r.LayerId = 1;
        r.EntityType = 1;
        r.Details = PolylineSimple({{bn, be, h}, {bn, be + w, h}, {bn + d, be + w, h}, {bn + d, be, h}, {bn, be, h}});
        break;
      case 1:  // fence line with its own colour
        r.LayerId = 2;
        r.EntityType = 2;
        r.Color = static_cast<int32_t>(0xFFA0522Du);
        r.Details = PolylineSimple({{bn, be, h},
                                    {bn + 12.5, be + 0.4, h + 0.1},
                                    {bn + 25.1, be + 0.9, h + 0.2},
                                    {bn + 31.0, be + 7.3, h + 0.2}});
        break;
      case 2:  // kerb line
        r.LayerId = 5;
        r.EntityType = 3;
        r.Details = PolylineSimple({{bn, be, h}, {bn + 20.0, be + 5.0, h - 0.1}, {bn + 40.0, be + 12.0, h - 0.3}});
        break;
      case 3:  // utility line
        r.LayerId = 3;
        r.EntityType = 13;
        r.Color = static_cast<int32_t>(0xFF0000C8u);
        r.Details = PolylineWide({{bn, be, h - 1.2}, {bn + 15.0, be - 3.0, h - 1.3}, {bn + 32.0, be - 4.0, h - 1.5}});
        break;
      case 4:  // garden fence, closed
        r.LayerId = 2;
        r.EntityType = 54;
        // The last vertex lies 0.0004 north and 0.0004 west of the first instead of repeating it,
        // so the ring closes only to within a millimetre.
        r.Details =
            PolylinePacked({{bn, be, h}, {bn + d, be, h}, {bn + d, be + w, h + 0.3}, {bn + 0.0004, be - 0.0004, h}});
        break;
      case 5:  // tree crown
        r.LayerId = 6;
        r.EntityType = 7;
        r.Details = CircleDetails({bn, be, h}, round3(rng.Range(1.5, 4.0)));
        break;
      case 6:  // label of a building
        r.LayerId = 4;
        r.EntityType = 4;
        // The label alternates per block of ten rows: i = 6 gives i / 10 % 2 = 0 and the first
        // text, i = 16 gives 1 and the second.
        r.Details = TextDetails(i / 10 % 2 == 0 ? "Lakóház" : "Gazdasági épület", 1.0, {bn, be, h});
        break;
      case 7:  // label on a layer the drawing does not list
        // No row of kCadLayers has id kUnknownLayerId, so this entity points at a layer the layer
        // table lacks.
        r.LayerId = kUnknownLayerId;
        r.EntityType = 4;
        r.Details = TextDetails("Kerítés (drótfonat)", 0.8, {bn, be, h});
        break;
      case 8:  // manhole
        r.LayerId = 3;
        r.EntityType = 7;
        r.Color = static_cast<int32_t>(0xFF0000FFu);
        r.Details = CircleDetails({bn, be, h}, 0.4);
        break;
      default:  // hatch
        r.LayerId = 6;
        r.EntityType = 20;
        r.Details = HatchDetails({bn, be, h});
        break;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

namespace {

struct TNe {
  double N, E;
};

// A null name or description sets the matching Null flag and leaves the string empty. Perimeter
// and area treat the ring as closed, with east as x and north as y. The area is half the absolute
// shoelace sum, so the winding does not change it. For the clockwise rectangle of BuildPolygons,
// sides of 15 and 25 give perimeter 80 and area 375.
TGisRow MakePolygon(const char* name, const char* description, const std::vector<TNe>& ring, double h) {
  TGisRow row;
  if (name)
    row.Name = name;
  else
    row.NullName = true;
  if (description)
    row.Description = description;
  else
    row.NullDescription = true;
  double perimeter = 0, twiceArea = 0;
  // The modulo wraps the last edge back to vertex 0. A ring of two points therefore counts its one
  // segment twice and has zero area: the two-point polygon below, with a 2 by 5 segment, gets
  // perimeter 2 × 5.385 = 10.770.
  for (size_t i = 0; i < ring.size(); ++i) {
    const TNe& a = ring[i];
    const TNe& b = ring[(i + 1) % ring.size()];
    perimeter += std::sqrt((b.N - a.N) * (b.N - a.N) + (b.E - a.E) * (b.E - a.E));
    twiceArea += a.E * b.N - b.E * a.N;
  }
  row.Perimeter = RoundTo(perimeter, 0.001);
  row.Area = RoundTo(std::fabs(twiceArea) / 2.0, 0.001);
  // Coordinates blob: the vertex count, then for each vertex a 0-based index followed by north,
  // east and the shared height h as doubles.
  std::string& bytes = row.Coordinates;
  PutI32(bytes, static_cast<int32_t>(ring.size()));
  int id = 0;
  for (const TNe& p : ring) {
    PutI32(bytes, id++);
    PutF64(bytes, p.N);
    PutF64(bytes, p.E);
    PutF64(bytes, h);
  }
  return row;
}

}  // namespace

// The five fixed polygons are pushed whatever count is, so the result never has fewer than five
// rows. Grid parcels fill the rest up to count. The nameless triangle, with legs of 9 and 7.5,
// gets area 33.75.
std::vector<TGisRow> BuildPolygons(int count, uint64_t seed, const TSite& site) {
  TRng rng(seed ^ 0x5EED0004ull);
  std::vector<TGisRow> rows;
  rows.reserve(static_cast<size_t>(count));
  auto r3 = [](double v) { return RoundTo(v, 0.001); };
  // A single random anchor within 60 m of the site places every polygon, including the grid below.
  const double n0 = r3(site.North + rng.Range(-60.0, 60.0));
  const double e0 = r3(site.East + rng.Range(-60.0, 60.0));
  const double h = r3(site.Elev);
  // Counter-clockwise (east right, north up): the readers turn it round.
  rows.push_back(MakePolygon(
      "Kert", "Pázsit és virágágyás",
      {{n0, e0}, {n0, e0 + 18.4}, {n0 + 11.2, e0 + 21.0}, {n0 + 19.7, e0 + 9.3}, {n0 + 12.1, e0 - 2.6}}, h));
  // Clockwise rectangle.
  rows.push_back(MakePolygon("Parkoló", "Aszfalt burkolat",
                             {{n0 - 30.0, e0}, {n0 - 30.0 + 15.0, e0}, {n0 - 15.0, e0 + 25.0}, {n0 - 30.0, e0 + 25.0}},
                             h));
  // Nameless triangle without a description.
  rows.push_back(MakePolygon(nullptr, nullptr, {{n0 + 40.0, e0}, {n0 + 40.0, e0 + 9.0}, {n0 + 47.5, e0 + 4.0}}, h));
  // The six corners are listed without repeating the first, because MakePolygon closes the ring
  // itself.
  rows.push_back(MakePolygon("Telek 4521/3", "Földrészlet határa",
                             {{n0 - 60.0, e0 - 40.0},
                              {n0 - 20.0, e0 - 41.5},
                              {n0 - 18.2, e0 - 10.0},
                              {n0 - 30.0, e0 - 4.1},
                              {n0 - 45.3, e0 - 6.0},
                              {n0 - 61.0, e0 - 20.0}},
                             h));
  // Two break points only: the field application keeps such unfinished areas,
  // the readers leave them out.
  rows.push_back(MakePolygon("Befejezetlen", "Két töréspont", {{n0 + 70.0, e0}, {n0 + 72.0, e0 + 5.0}}, h));
  // Parcels fill a grid of 20 columns, 30 m apart eastward, and rows 35 m apart northward,
  // starting 100 m north and 300 m west of the anchor: i = 21 sits in row 1, column 1, at n0 +
  // 135, e0 - 270. Even i list their corners north first, which is clockwise with east right and
  // north up. Odd i list them east first, which is counter-clockwise. Names run Telek 4600, 4601
  // and so on.
  for (int i = 0; static_cast<int>(rows.size()) < count; ++i) {
    const double pn = r3(n0 + 100.0 + (i / 20) * 35.0);
    const double pe = r3(e0 - 300.0 + (i % 20) * 30.0);
    const double w = r3(rng.Range(20.0, 28.0));
    const double d = r3(rng.Range(25.0, 33.0));
    const std::string name = "Telek " + IntToStr(4600 + i);
    if (i % 2 == 0)
      rows.push_back(
          MakePolygon(name.c_str(), "Földrészlet határa", {{pn, pe}, {pn + d, pe}, {pn + d, pe + w}, {pn, pe + w}}, h));
    else
      rows.push_back(
          MakePolygon(name.c_str(), "Földrészlet határa", {{pn, pe}, {pn, pe + w}, {pn + d, pe + w}, {pn + d, pe}}, h));
  }
  return rows;
}

}  // namespace velmaro::sample
