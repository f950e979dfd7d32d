#pragma once
// The survey sites the generator visits and what stands on them: the drawing
// entities and the GIS polygons of a project database.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmaro::sample {

// Survey sites: a town centre in EOV (north = X, east = Y), its WGS84 position,
// the metres per degree of longitude there, the terrain height, the geoid
// undulation and two permanent reference stations of the correction network.

struct TStation {
  const char* Name;
  double Lat, Lon, Height;
};

struct TSite {
  const char* ProjectName;
  double North, East;
  double Lat, Lon;
  double MetresPerDegreeLon;
  double Elev;
  double Undulation;
  TStation Bases[2];
};

inline constexpr double kMetresPerDegreeLat = 111200.0;

// The site by index, taken modulo the number of sites.
const TSite& SiteAt(int index);
int SiteCount();

// Rows of the drawing tables.
struct TCadLayerRow {
  int Id;
  const char* Name;
  int32_t Color;
};

struct TCadEntityRow {
  int LayerId = 0;
  int EntityType = 0;
  int32_t Color = 0;
  std::string Details;
};

struct TGisRow {
  bool NullName = false;
  std::string Name;
  bool NullDescription = false;
  std::string Description;
  double Perimeter = 0, Area = 0;
  std::string Coordinates;
};

inline constexpr std::array<TCadLayerRow, 6> kCadLayers = {{
    {1, "Épületek", static_cast<int32_t>(0xFFFF0000u)},
    {2, "Kerítések", static_cast<int32_t>(0xFF8B4513u)},
    {3, "Közművek", static_cast<int32_t>(0xFF0000FFu)},
    {4, "Feliratok", static_cast<int32_t>(0xFF000000u)},
    {5, "Utak", static_cast<int32_t>(0xFF808080u)},
    {6, "Növényzet", static_cast<int32_t>(0xFF00A000u)},
}};
inline constexpr int kUnknownLayerId = 99;

std::vector<TCadEntityRow> BuildEntities(int count, uint64_t seed, const TSite& site);
std::vector<TGisRow> BuildPolygons(int count, uint64_t seed, const TSite& site);

}  // namespace velmaro::sample
