#pragma once
// Byte builders and writers of an ESRI Shapefile set: the main file (.shp), its
// index (.shx), the dBase III attribute table (.dbf, Windows-1250) and the code
// page file (.cpg) and the projection file (.prj). Builders return bytes so they can be checked exactly;
// writers commit each file in one step.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

// The shape type codes of the file header and the records.
enum class TShapeType : int32_t { Point = 1, Polygon = 5 };

struct TShapeBounds {
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

struct TShapefileBytes {
  std::string Shp;
  std::string Shx;
};

// The main file and index for the given record contents (one byte string per
// record, without its 8-byte record header). Throws TAppError when the set
// would not fit the format's 32-bit word counts.
TShapefileBytes BuildShapefilePair(TShapeType shapeType, const std::vector<std::string>& records,
                                   const TShapeBounds& bounds);
void WriteShapefilePair(const std::filesystem::path& basePath, TShapeType shapeType,
                        const std::vector<std::string>& records, const TShapeBounds& bounds);

// Record contents. X is the easting, Y the northing. A polygon is one ring,
// written closed (its first point repeated at the end).
struct TShapePoint {
  double X = 0, Y = 0;
};
std::string PolygonRecordContent(const std::vector<TShapePoint>& ring);
std::string PointRecordContent(const TShapePoint& point);

enum class TDbfFieldType : int32_t { Character, Numeric };

struct TDbfFieldDef {
  std::string Name;  // at most the first 10 bytes are written
  TDbfFieldType FieldType = TDbfFieldType::Character;
  uint8_t Length = 0;
  uint8_t Decimals = 0;
};
using TDbfFieldDefArray = std::vector<TDbfFieldDef>;
using TDbfRow = std::vector<std::string>;  // one formatted value per field (UTF-8)

// A dBase III table dated `today`: character values converted to Windows-1250,
// cut and padded on the right; numeric values cut and padded on the left. A
// row with fewer values than fields gets empty ones.
std::string BuildDbfBytes(const TDbfFieldDefArray& fields, const std::vector<TDbfRow>& rows, TDateTime today);
void WriteDbfFile(const std::filesystem::path& fileName, const TDbfFieldDefArray& fields,
                  const std::vector<TDbfRow>& rows);

std::string CpgBytes();
void WriteCpgFile(const std::filesystem::path& fileName);

// The Hungarian national grid EOV (EPSG:23700) in the ESRI form of a ".prj",
// exactly as GDAL writes it for that code (no line end), so that GIS programs
// recognise the code instead of asking or guessing a custom system.
inline constexpr std::string_view kEovPrjText =
    "PROJCS[\"Hungarian_1972_Egyseges_Orszagos_Vetuleti\",GEOGCS[\"GCS_Hungarian_1972\",DATUM[\"D_Hungarian_1972\","
    "SPHEROID[\"GRS_1967\",6378160.0,298.247167427]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    "PROJECTION[\"Hotine_Oblique_Mercator_Azimuth_Center\"],PARAMETER[\"False_Easting\",650000.0],"
    "PARAMETER[\"False_Northing\",200000.0],PARAMETER[\"Scale_Factor\",0.99993],PARAMETER[\"Azimuth\",90.0],"
    "PARAMETER[\"Longitude_Of_Center\",19.0485717777778],PARAMETER[\"Latitude_Of_Center\",47.1443937222222],"
    "UNIT[\"Meter\",1.0]]";
void WriteEovPrjFile(const std::filesystem::path& fileName);

}  // namespace velmaro
