// Drawing entities from the project database: every blob layout with its size
// rule, and the layer and colour lookup through a real SQLite file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "../support/temp_dir.hpp"
#include "common/file_io.hpp"
#include "exports/export_test_support.hpp"
#include "reference/cad_entity_reader.hpp"
#include "reference/project_database.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;

bool Decode(int32_t type, const TBytes& blob, TCadEntity& e) { return DecodeCadEntityBlob(type, blob, e); }

TBytes Resized(TBytes b, size_t n) {
  b.resize(n, 0);
  return b;
}

// Polyline blob of type 13 (32-byte vertices) or 54 (28-byte vertices, count at 12).
TBytes WidePolylineBlob(int32_t type, const std::vector<TVertex3>& vs) {
  TBytes b;
  const size_t stride = type == 13 ? 32 : 28;
  // Type 13 puts the count at offset 8 and four more zero bytes after it, while type 54 puts it at
  // offset 12; either way the first vertex starts at byte 16.
  if (type == 13) {
    PutZeros(b, 8);
    PutBeInt32(b, static_cast<int32_t>(vs.size()));
    PutZeros(b, 4);
  } else {
    PutZeros(b, 12);
    PutBeInt32(b, static_cast<int32_t>(vs.size()));
  }
  for (const auto& v : vs) {
    PutBeDouble(b, v.North);
    PutBeDouble(b, v.East);
    PutBeDouble(b, v.Elev);
    // Each vertex is three doubles, 24 bytes, padded up to the stride: 8 extra bytes for type 13
    // and 4 for type 54. For two vertices type 13 comes to 16 + 2×32 + 12 = 92 bytes and type 54
    // to 16 + 2×28 + 12 = 84, the sizes the case names below use.
    PutZeros(b, stride - 24);
  }
  // The 12-byte zero trailer is part of the accepted size, so cutting even one byte off a full
  // blob makes it too short.
  PutZeros(b, 12);
  return b;
}

// An open polyline whose first and last vertices differ by 10 in North and in East; the closure
// cases close it by appending a shifted copy of its first vertex.
const std::vector<TVertex3> kThree = {{250000, 650000, 100}, {250010, 650000, 101}, {250010, 650010, 102}};
// The second vertex differs from the first in East, which lets the value checks tell the vertex
// order apart.
const std::vector<TVertex3> kTwo = {{250000, 650000, 100}, {250010, 650005, 101}};

// Each case gives a blob, the type to decode it as, whether decoding must succeed and, if so, how
// many vertices result; the accepted circle and text cases expect one vertex, their single point.
TEST(CadEntityBlob, SizeRulesOfEveryLayout) {
  TBytes negative = PlainPolylineBlob(kThree);
  // With the top bit set the count reads as negative, and such a blob must be refused.
  negative[8] = 0x80;  // top bit of the count
  TBytes zeroCount = PlainPolylineBlob({});
  // A zero count is refused even when the blob is padded to the 96 bytes a three-vertex blob has,
  // so matching a known size is not enough.
  TBytes zeroCount96 = Resized(PlainPolylineBlob({}), 96);
  TBytes negativeText = TextBlob("abc", 1, 1, 2, 3);
  // Byte 0 is the top byte of the text length field, so 0xFF there makes the length negative.
  negativeText[0] = 0xFF;

  struct TCase {
    const char* Name;
    int32_t Type;
    TBytes Blob;
    bool Accepted;
    size_t Vertices;
  };
  // Polylines of types 1 to 3 must be exactly the size their count implies. Circles must be 52
  // bytes, and texts 46 bytes plus the text length L, so L = 5 needs 51. Unknown types and an
  // empty blob are refused. Read with the type 1 rule, a type 54 blob fails because its bytes 8 to
  // 11 are the zeros before its own count, and type 1 reads them as a count of 0.
  const TCase cases[] = {
      {"type 1, three vertices, 96 bytes", 1, PlainPolylineBlob(kThree), true, 3},
      {"type 2", 2, PlainPolylineBlob(kThree), true, 3},
      {"type 3", 3, PlainPolylineBlob(kThree), true, 3},
      {"type 1 cut to 95", 1, Resized(PlainPolylineBlob(kThree), 95), false, 0},
      {"type 1 grown to 97", 1, Resized(PlainPolylineBlob(kThree), 97), false, 0},
      {"type 1 with count 0", 1, zeroCount, false, 0},
      {"type 1 with count 0, padded", 1, zeroCount96, false, 0},
      {"type 1 with negative count", 1, negative, false, 0},
      {"type 1 shorter than its count field", 1, TBytes(11, 0), false, 0},
      {"type 13, two vertices, 92 bytes", 13, WidePolylineBlob(13, kTwo), true, 2},
      {"type 13 at 91 bytes", 13, Resized(WidePolylineBlob(13, kTwo), 91), false, 0},
      {"type 54, two vertices, 84 bytes", 54, WidePolylineBlob(54, kTwo), true, 2},
      {"type 54 at 85 bytes", 54, Resized(WidePolylineBlob(54, kTwo), 85), false, 0},
      {"type 54 read with the type 1 rule", 1, WidePolylineBlob(54, kTwo), false, 0},
      {"circle, 52 bytes", 7, CircleBlob(1, 2, 3, 4), true, 1},
      {"circle, 51 bytes", 7, Resized(CircleBlob(1, 2, 3, 4), 51), false, 0},
      {"circle, 53 bytes", 7, Resized(CircleBlob(1, 2, 3, 4), 53), false, 0},
      {"text, L = 0, 46 bytes", 4, TextBlob("", 1, 1, 2, 3), true, 1},
      {"text, L = 5, 51 bytes", 4, TextBlob("Kert1", 1, 1, 2, 3), true, 1},
      {"text, L = 5, 50 bytes", 4, Resized(TextBlob("Kert1", 1, 1, 2, 3), 50), false, 0},
      {"text with negative length", 4, negativeText, false, 0},
      {"text shorter than its length field", 4, TBytes(3, 0), false, 0},
      {"unknown type", 5, PlainPolylineBlob(kThree), false, 0},
      {"empty blob", 1, TBytes{}, false, 0},
  };
  // SCOPED_TRACE puts the case name on any failure; ASSERT_EQ ends the whole test at the first
  // wrong accept or reject, so vertex counts are only compared for blobs whose verdict was right.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCadEntity e;
    ASSERT_EQ(Decode(c.Type, c.Blob, e), c.Accepted);
    if (c.Accepted) {
      EXPECT_EQ(e.Vertices.size(), c.Vertices);
    }
  }
}

TEST(CadEntityBlob, DecodesTheValuesOfEachKind) {
  TCadEntity e;
  ASSERT_TRUE(Decode(1, PlainPolylineBlob(kThree), e));
  EXPECT_EQ(e.Kind, TCadEntityKind::Polyline);
  EXPECT_EQ(e.Vertices[2].North, 250010);
  EXPECT_EQ(e.Vertices[2].East, 650010);
  EXPECT_EQ(e.Vertices[2].Elev, 102);
  // The ends of kThree differ by 10 in both plan axes, so the polyline is not closed.
  EXPECT_FALSE(e.Closed);

  TCadEntity wide;
  ASSERT_TRUE(Decode(13, WidePolylineBlob(13, kTwo), wide));
  EXPECT_EQ(wide.Vertices[1].East, 650005);
  TCadEntity packed;
  ASSERT_TRUE(Decode(54, WidePolylineBlob(54, kTwo), packed));
  EXPECT_EQ(packed.Vertices[1].Elev, 101);

  TCadEntity circle;
  ASSERT_TRUE(Decode(7, CircleBlob(250000.5, 650000.25, 99.5, 0), circle));
  EXPECT_EQ(circle.Kind, TCadEntityKind::Circle);
  EXPECT_EQ(circle.Vertices[0].North, 250000.5);
  EXPECT_EQ(circle.Vertices[0].East, 650000.25);
  EXPECT_EQ(circle.Vertices[0].Elev, 99.5);
  EXPECT_EQ(circle.Radius, 0);  // kept; the drawing leaves it out later

  TCadEntity text;
  // The text comes back byte for byte, including the accented UTF-8 letter, and its height is kept
  // apart from the insertion point in Vertices[0].
  ASSERT_TRUE(Decode(4, TextBlob("Ház", 2.5, 250001, 650002, 3), text));
  EXPECT_EQ(text.Kind, TCadEntityKind::Text);
  EXPECT_EQ(text.Text, "Ház");
  EXPECT_EQ(text.TextHeight, 2.5);
  EXPECT_EQ(text.Vertices[0].North, 250001);
  EXPECT_EQ(text.Vertices[0].East, 650002);
  EXPECT_EQ(text.Vertices[0].Elev, 3);
  TCadEntity empty;
  ASSERT_TRUE(Decode(4, TextBlob("", 1, 1, 2, 3), empty));
  EXPECT_EQ(empty.Text, "");
}

// Only North and East of the first and last vertex are compared, with a tolerance of 0.001. An
// offset of 0.0009 in both axes still closes, 0.0011 in either axis does not, and a difference of
// 5 in height alone still closes.
TEST(CadEntityBlob, ClosedWhenTheEndsMeetInPlanWithinAMillimetre) {
  struct TCase {
    const char* Name;
    double dNorth, dEast, dElev;
    bool Closed;
  };
  const TCase cases[] = {
      {"0.0009 in both", 0.0009, 0.0009, 0, true},
      {"0.0011 in north", 0.0011, 0, 0, false},
      {"0.0011 in east", 0, -0.0011, 0, false},
      {"height alone differs", 0, 0, 5, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TVertex3> vs = kThree;
    // The added vertex is the first one shifted by the case's offsets, so the four-vertex polyline
    // ends exactly that far from where it began.
    vs.push_back({vs[0].North + c.dNorth, vs[0].East + c.dEast, vs[0].Elev + c.dElev});
    TCadEntity e;
    ASSERT_TRUE(Decode(1, PlainPolylineBlob(vs), e));
    EXPECT_EQ(e.Closed, c.Closed);
  }
  TCadEntity single;
  // A single vertex is both first and last, yet the polyline is not marked closed.
  ASSERT_TRUE(Decode(1, PlainPolylineBlob({{1, 2, 3}}), single));
  EXPECT_FALSE(single.Closed);
  TCadEntity nan;
  const double q = std::numeric_limits<double>::quiet_NaN();
  // Two NaN vertices must not count as closed, even though every coordinate is the same NaN.
  ASSERT_TRUE(Decode(1, PlainPolylineBlob({{q, q, q}, {q, q, q}}), nan));
  EXPECT_FALSE(nan.Closed);
}

// Each test gets a fresh temporary folder; the database file named by DbPath does not exist until
// a test creates it.
class CadEntityDatabase : public ::testing::Test {
 protected:
  std::string DbPath() const { return (dir_.path() / "surveydata.db").string(); }
  TempDir dir_;
};

// Nine entity rows go in and five come out. Rows with NULL or empty details, unknown type 9 and a
// damaged blob are dropped. A row that points at missing layer 99 is kept, and so is one whose
// layer has a NULL name. Results follow the order in which the rows were inserted.
TEST_F(CadEntityDatabase, LayersColoursAndRowOrder) {
  {
    // The fixture database closes at the end of this block, before the reader opens the same file.
    TFixtureDb db(DbPath());
    db.Exec("CREATE TABLE CadLayerTable (ID INTEGER, LayerName TEXT, LayerColor INTEGER)");
    db.Exec(
        "CREATE TABLE CadEntityTable (ID INTEGER PRIMARY KEY, LayerID INTEGER, EntityType INTEGER, "
        "EntityColor INTEGER, ValueDetails BLOB)");
    const char* layer = "INSERT INTO CadLayerTable VALUES (?, ?, ?)";
    db.Insert(layer, {int64_t{1}, std::string("Fal"), int64_t{0xFF00FF00}});  // opaque green, unsigned
    // -65536 is 0xFFFF0000 in 32 bits, so a colour stored as a signed value reads back as the same
    // unsigned colour.
    db.Insert(layer, {int64_t{2}, std::string("Kerítés"), int64_t{-65536}});  // opaque red, signed
    db.Insert(layer, {int64_t{2}, std::string("Második"), int64_t{0}});       // same ID: ignored
    db.Insert(layer, {int64_t{3}, TNull{}, int64_t{0}});
    const char* entity = "INSERT INTO CadEntityTable (LayerID, EntityType, EntityColor, ValueDetails) VALUES (?,?,?,?)";
    db.Insert(entity, {int64_t{1}, int64_t{1}, int64_t{0}, PlainPolylineBlob(kThree)});
    db.Insert(entity, {int64_t{1}, int64_t{7}, int64_t{0xFF0000FF}, CircleBlob(1, 2, 3, 4)});
    db.Insert(entity, {int64_t{2}, int64_t{4}, int64_t{0}, TextBlob("Kapu", 1, 1, 2, 3)});
    db.Insert(entity, {int64_t{99}, int64_t{1}, int64_t{0}, PlainPolylineBlob(kTwo)});
    db.Insert(entity, {int64_t{3}, int64_t{1}, int64_t{0}, PlainPolylineBlob(kTwo)});
    db.Insert(entity, {int64_t{1}, int64_t{1}, int64_t{0}, TNull{}});                               // no details
    db.Insert(entity, {int64_t{1}, int64_t{1}, int64_t{0}, TBytes{}});                              // empty blob
    db.Insert(entity, {int64_t{1}, int64_t{9}, int64_t{0}, PlainPolylineBlob(kTwo)});               // unknown type
    // Three vertices take 96 bytes and each vertex 24, so two take 72; at 71 the blob is one byte
    // short.
    db.Insert(entity, {int64_t{1}, int64_t{1}, int64_t{0}, Resized(PlainPolylineBlob(kTwo), 71)});  // damaged
  }
  const std::string before = ReadFileBytes(DbPath());
  const TCadEntityArray entities = ReadCadEntities(DbPath());
  EXPECT_EQ(ReadFileBytes(DbPath()), before);  // the phone's database is only read
  ASSERT_EQ(entities.size(), 5u);
  // An entity colour of 0 falls back to its layer's colour, while a non-zero one, as on the
  // circle, is kept.
  EXPECT_EQ(entities[0].LayerName, "Fal");
  EXPECT_EQ(entities[0].Color, 0xFF00FF00u);  // the layer's colour
  EXPECT_EQ(entities[0].Vertices.size(), 3u);
  EXPECT_EQ(entities[1].Kind, TCadEntityKind::Circle);
  EXPECT_EQ(entities[1].Color, 0xFF0000FFu);  // its own colour wins
  // Layer 2 has two rows, and the first one, "Kerítés", is the one used.
  EXPECT_EQ(entities[2].LayerName, "Kerítés");
  EXPECT_EQ(entities[2].Color, 0xFFFF0000u);
  EXPECT_EQ(entities[2].Text, "Kapu");
  EXPECT_EQ(entities[3].LayerName, "0");  // no such layer
  // Neither the entity nor any layer supplies a colour, so it stays 0.
  EXPECT_EQ(entities[3].Color, 0u);
  EXPECT_EQ(entities[4].LayerName, "");  // a NULL layer name stays empty
}

// Reading never creates or changes the file. Each way of finding no data gives an empty array
// without throwing: a missing file, missing tables, or a file that is not a database.
TEST_F(CadEntityDatabase, MissingTablesAndFiles) {
  EXPECT_TRUE(ReadCadEntities(DbPath()).empty());
  EXPECT_FALSE(std::filesystem::exists(DbPath()));  // nothing is created
  {
    TFixtureDb db(DbPath());
    db.Exec("CREATE TABLE Other (x)");
  }
  // A database without CadEntityTable gives no entities.
  EXPECT_TRUE(ReadCadEntities(DbPath()).empty());
  {
    TFixtureDb db(DbPath());
    // This entity table has no ID column and there is no CadLayerTable; the row is still read,
    // with layer "0" and its own colour.
    db.Exec(
        "CREATE TABLE CadEntityTable (LayerID INTEGER, EntityType INTEGER, EntityColor INTEGER, "
        "ValueDetails BLOB)");
    db.Insert("INSERT INTO CadEntityTable VALUES (?,?,?,?)",
              {int64_t{5}, int64_t{1}, int64_t{0xFFFF0000}, PlainPolylineBlob(kTwo)});
  }
  const TCadEntityArray entities = ReadCadEntities(DbPath());  // no layer table
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].LayerName, "0");
  EXPECT_EQ(entities[0].Color, 0xFFFF0000u);

  TempDir other;
  const auto garbage = other.path() / "surveydata.db";
  {
    std::ofstream out(garbage, std::ios::binary);
    out << "this is not a database at all, just some text that is long enough";
  }
  EXPECT_TRUE(ReadCadEntities(garbage.string()).empty());
}

// On a match FindCadLayer copies the first matching layer's name and colour and returns true. On a
// miss it returns false and still overwrites both outputs with "0" and 0.
TEST(CadLayers, FindCadLayerTakesTheFirstMatch) {
  const TCadLayerInfoArray layers = {{4, "A", 1}, {4, "B", 2}, {5, "C", 3}};
  std::string name;
  uint32_t color = 99;
  EXPECT_TRUE(FindCadLayer(layers, 4, name, color));
  EXPECT_EQ(name, "A");
  EXPECT_EQ(color, 1u);
  EXPECT_FALSE(FindCadLayer(layers, 6, name, color));
  EXPECT_EQ(name, "0");
  EXPECT_EQ(color, 0u);
}

}  // namespace
}  // namespace velmaro
