#include "exports/kml_export.hpp"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/xml_text.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

// ---------------------------------------------------------------- geodesy

// WGS84 ellipsoid.
constexpr double kSemiMajor = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kEccentricity2 = kFlattening * (2.0 - kFlattening);

constexpr double kDegree = std::numbers::pi / 180.0;

struct TEcef {
  double X, Y, Z;
};

TEcef GeodeticToEcef(double lat, double lon, double h) {
  const double sinLat = std::sin(lat);
  const double n = kSemiMajor / std::sqrt(1.0 - kEccentricity2 * sinLat * sinLat);
  return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
          (n * (1.0 - kEccentricity2) + h) * sinLat};
}

void EcefToGeodetic(const TEcef& e, double& lat, double& lon, double& h) {
  lon = std::atan2(e.Y, e.X);
  const double p = std::hypot(e.X, e.Y);
  lat = std::atan2(e.Z, p * (1.0 - kEccentricity2));
  h = 0;
  for (int i = 0; i < 6; ++i) {
    const double sinLat = std::sin(lat);
    const double n = kSemiMajor / std::sqrt(1.0 - kEccentricity2 * sinLat * sinLat);
    h = p / std::cos(lat) - n;
    lat = std::atan2(e.Z, p * (1.0 - kEccentricity2 * n / (n + h)));
  }
}

// ---------------------------------------------------------------- text

// Text as XML character data, so a name typed on a phone can never make the
// document unreadable; names keep their line breaks, a control character
// shows as "?".
void AppendKmlText(std::string& out, std::string_view text) { AppendXmlText(out, text, {false, "?", "&apos;"}); }

// Google Earth shows a description as HTML: values are escaped for HTML first,
// then the whole description for XML.
std::string HtmlLine(std::string_view label, std::string_view value) {
  std::string line(label);
  line += ": ";
  for (char c : value) {
    switch (c) {
      case '&':
        line += "&amp;";
        break;
      case '<':
        line += "&lt;";
        break;
      case '>':
        line += "&gt;";
        break;
      case '"':
        line += "&quot;";
        break;
      default:
        line += c;
    }
  }
  return line;
}

void AppendCoordinate(std::string& out, double lat, double lon) {
  AppendFixed(out, lon, 8);
  out += ',';
  AppendFixed(out, lat, 8);
}

bool HasWgs84Position(const TSurveyPoint& p) {
  return !p.DatabaseOnly && (p.Lat != 0 || p.Lon != 0) && std::isfinite(p.Lat) && std::isfinite(p.Lon) &&
         std::abs(p.Lat) <= 90 && std::abs(p.Lon) <= 180;
}

bool HasEovPosition(const TSurveyPoint& p) {
  return std::isfinite(p.North) && std::isfinite(p.East) && (p.North != 0 || p.East != 0);
}

std::string FolderNameOf(const TSurveyPoint& p) {
  const std::string code = Trim(p.CodeName);
  return code.empty() ? std::string("Kód nélkül") : code;
}

std::string ResidualText(double metres) { return FormatFixed(metres, 3) + " m"; }

}  // namespace

// ---------------------------------------------------------------- fit

TEovToWgs84Fit TEovToWgs84Fit::FromPoints(const TSurveyPointArray& points) {
  TEovToWgs84Fit fit;
  std::vector<const TSurveyPoint*> both;
  for (const TSurveyPoint& p : points)
    if (HasWgs84Position(p) && HasEovPosition(p)) both.push_back(&p);
  fit.pointCount_ = static_cast<int32_t>(both.size());
  if (fit.pointCount_ < kMinFitPoints) {
    fit.problem_ = "kevesebb mint " + IntToStr(kMinFitPoints) + " pontnak van EOV és WGS84 helyzete is";
    return fit;
  }
  const double n = static_cast<double>(both.size());

  // The tangent plane touches the ellipsoid at the points' mean position.
  double latSum = 0, lonSum = 0;
  for (const TSurveyPoint* p : both) {
    latSum += p->Lat;
    lonSum += p->Lon;
  }
  fit.lat0_ = latSum / n * kDegree;
  fit.lon0_ = lonSum / n * kDegree;
  const TEcef origin = GeodeticToEcef(fit.lat0_, fit.lon0_, 0);
  fit.x0_ = origin.X;
  fit.y0_ = origin.Y;
  fit.z0_ = origin.Z;
  const double sinLat0 = std::sin(fit.lat0_), cosLat0 = std::cos(fit.lat0_);
  const double sinLon0 = std::sin(fit.lon0_), cosLon0 = std::cos(fit.lon0_);

  struct TPair {
    double X, Y;  // EOV east, north
    double E, N;  // local east, north
  };
  std::vector<TPair> pairs;
  pairs.reserve(both.size());
  TPair mean{0, 0, 0, 0};
  for (const TSurveyPoint* p : both) {
    // Heights stay out: the plane maps positions on the ellipsoid.
    const TEcef e = GeodeticToEcef(p->Lat * kDegree, p->Lon * kDegree, 0);
    const double dx = e.X - origin.X, dy = e.Y - origin.Y, dz = e.Z - origin.Z;
    const TPair pair{p->East, p->North, -sinLon0 * dx + cosLon0 * dy,
                     -sinLat0 * cosLon0 * dx - sinLat0 * sinLon0 * dy + cosLat0 * dz};
    mean.X += pair.X / n;
    mean.Y += pair.Y / n;
    mean.E += pair.E / n;
    mean.N += pair.N / n;
    pairs.push_back(pair);
  }

  // The spread of the EOV positions across their best line.
  double sxx = 0, syy = 0, sxy = 0, sumSquares = 0, sa = 0, sb = 0;
  for (const TPair& p : pairs) {
    const double x = p.X - mean.X, y = p.Y - mean.Y, e = p.E - mean.E, nn = p.N - mean.N;
    sxx += x * x / n;
    syy += y * y / n;
    sxy += x * y / n;
    sumSquares += x * x + y * y;
    sa += x * e + y * nn;
    sb += x * nn - y * e;
  }
  const double half = (sxx + syy) / 2;
  const double crossVariance = half - std::sqrt(std::max(0.0, (sxx - syy) * (sxx - syy) / 4 + sxy * sxy));
  if (!(std::sqrt(std::max(0.0, crossVariance)) >= kMinFitCrossSpread)) {
    fit.problem_ = "a közös pontok egy egyenesre esnek";
    return fit;
  }
  fit.a_ = sa / sumSquares;
  fit.b_ = sb / sumSquares;
  fit.eovEast0_ = mean.X;
  fit.eovNorth0_ = mean.Y;
  fit.east0_ = mean.E;
  fit.north0_ = mean.N;

  for (const TPair& p : pairs) {
    const double x = p.X - mean.X, y = p.Y - mean.Y;
    const double e = mean.E + fit.a_ * x - fit.b_ * y, nn = mean.N + fit.b_ * x + fit.a_ * y;
    fit.maxResidual_ = std::max(fit.maxResidual_, std::hypot(e - p.E, nn - p.N));
  }
  // EOV and the tangent plane share their scale within a ten-thousandth; a
  // scale far from 1 means the grid coordinates are not EOV at all.
  const double scale = std::hypot(fit.a_, fit.b_);
  if (!std::isfinite(scale) || std::abs(scale - 1.0) > 0.01) {
    fit.problem_ = "az EOV és a WGS84 koordináták nem illeszthetők (méretarány " + FormatFixed(scale, 4) + ")";
    return fit;
  }
  if (!(fit.maxResidual_ <= kMaxFitResidual)) {
    fit.problem_ = "az illesztés legnagyobb eltérése " + ResidualText(fit.maxResidual_) + ", több mint " +
                   ResidualText(kMaxFitResidual);
    return fit;
  }
  fit.problem_.clear();
  return fit;
}

void TEovToWgs84Fit::ToWgs84(double north, double east, double& lat, double& lon) const {
  const double x = east - eovEast0_, y = north - eovNorth0_;
  const double e = east0_ + a_ * x - b_ * y, n = north0_ + b_ * x + a_ * y;
  const double sinLat0 = std::sin(lat0_), cosLat0 = std::cos(lat0_);
  const double sinLon0 = std::sin(lon0_), cosLon0 = std::cos(lon0_);
  // The point on the ellipsoid below (e, n): start on the plane and step along
  // the vertical until the height is zero.
  double u = 0, h = 0, latRad = lat0_, lonRad = lon0_;
  for (int i = 0; i < 4; ++i) {
    const TEcef p{x0_ - sinLon0 * e - sinLat0 * cosLon0 * n + cosLat0 * cosLon0 * u,
                  y0_ + cosLon0 * e - sinLat0 * sinLon0 * n + cosLat0 * sinLon0 * u, z0_ + cosLat0 * n + sinLat0 * u};
    EcefToGeodetic(p, latRad, lonRad, h);
    u -= h;
  }
  lat = latRad / kDegree;
  lon = lonRad / kDegree;
}

// ---------------------------------------------------------------- document

std::string KmlPointDescription(const TSurveyPoint& point, bool throughFit, double fitResidual) {
  std::vector<std::string> lines;
  lines.push_back(HtmlLine("Kód", point.CodeName));
  if (point.HasElev || !point.DatabaseOnly) lines.push_back(HtmlLine("Magasság", FormatFixed(point.Elev, 3) + " m"));
  lines.push_back(HtmlLine("EOV", "Y " + FormatFixed(point.East, 3) + ", X " + FormatFixed(point.North, 3)));
  // The point's quality: the solution the receiver reported, the verdict
  // against the tolerances, and how a repeat or a check agreed, as the
  // documents give them.
  if (!point.DatabaseOnly && !Trim(point.Solution).empty()) lines.push_back(HtmlLine("Megoldás", point.Solution));
  if (point.DatabaseOnly)
    lines.push_back(HtmlLine("Minősítés", kNoMeasurementVerdict));
  else if (point.QualityBreach)
    lines.push_back(HtmlLine("Minősítés", "tűréshatár-túllépés: " + std::string(point.QualityVerdict())));
  else
    lines.push_back(HtmlLine("Minősítés", "megfelel"));
  const auto comparison = [](const TMeasurementComparison& c) {
    std::string text;
    if (std::isfinite(c.Distance)) text = "vízszintes eltérés " + FormatFixed(c.Distance, 3) + " m – ";
    return text + c.Verdict;
  };
  if (point.Repeat().Present) lines.push_back(HtmlLine("Ismételt mérés", comparison(point.Repeat())));
  if (point.Check().Present) lines.push_back(HtmlLine("Ellenőrző mérés", comparison(point.Check())));
  if (throughFit)
    lines.push_back(HtmlLine("Helyzet",
                             "EOV-ból átszámítva a projekt mért pontjaira illesztett síkbeli "
                             "transzformációval, legnagyobb eltérés " +
                                 ResidualText(fitResidual)));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "<br>";
    out += lines[i];
  }
  return out;
}

TKmlContent BuildKml(std::string_view projectName, const TSurveyPointArray& points, const TGisPolygonRowArray& polygons,
                     const TEovToWgs84Fit& fit) {
  TKmlContent content;
  // Folders by code name, in the order the codes first appear.
  std::vector<std::string> folderOrder;
  std::map<std::string, std::string> folders;
  for (const TSurveyPoint& p : points) {
    double lat = 0, lon = 0;
    bool throughFit = false;
    if (HasWgs84Position(p)) {
      lat = p.Lat;
      lon = p.Lon;
    } else if (HasEovPosition(p) && fit.Usable()) {
      fit.ToWgs84(p.North, p.East, lat, lon);
      throughFit = true;
      ++content.PlacedThroughFit;
    } else {
      ++content.OmittedPoints;
      continue;
    }
    const std::string folder = FolderNameOf(p);
    auto [it, added] = folders.try_emplace(folder);
    if (added) folderOrder.push_back(folder);
    std::string& out = it->second;
    out += "<Placemark><name>";
    AppendKmlText(out, p.PName);
    out += "</name><description>";
    AppendKmlText(out, KmlPointDescription(p, throughFit, fit.MaxResidual()));
    out += "</description><Point><coordinates>";
    AppendCoordinate(out, lat, lon);
    out += "</coordinates></Point></Placemark>\r\n";
    ++content.PlacedPoints;
  }

  std::string& kml = content.Kml;
  kml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document>\r\n<name>";
  AppendKmlText(kml, projectName);
  kml += "</name>\r\n";
  if (fit.PointCount() > 0) {
    kml += "<description>";
    AppendKmlText(kml, fit.Usable()
                           ? "Az EOV-ban ismert pontok és a poligonok a projekt " + IntToStr(fit.PointCount()) +
                                 " mért pontjára illesztett transzformációval kerültek a térképre; "
                                 "legnagyobb eltérés " +
                                 ResidualText(fit.MaxResidual()) + "."
                           : "Az EOV-ban ismert pontok és a poligonok kimaradtak: " + fit.Problem() + ".");
    kml += "</description>\r\n";
  }
  for (const std::string& name : folderOrder) {
    kml += "<Folder><name>";
    AppendKmlText(kml, name);
    kml += "</name>\r\n";
    kml += folders[name];
    kml += "</Folder>\r\n";
  }

  std::string polygonFolder;
  for (const TGisPolygonRow& polygon : polygons) {
    if (!fit.Usable() || polygon.Vertices.size() < 3) {
      ++content.OmittedPolygons;
      continue;
    }
    const std::string name = Trim(polygon.Name).empty() ? "GIS" + IntToStr(polygon.ID) : Trim(polygon.Name);
    std::string description =
        HtmlLine("Leírás", polygon.Description) + "<br>" +
        HtmlLine("Kerület", FormatFixed(polygon.Perimeter, 3) + " m") + "<br>" +
        HtmlLine("Terület", FormatFixed(polygon.Area, 3) + " m²") + "<br>" +
        HtmlLine("Helyzet", "EOV-ból átszámítva, legnagyobb eltérés " + ResidualText(fit.MaxResidual()));
    polygonFolder += "<Placemark><name>";
    AppendKmlText(polygonFolder, name);
    polygonFolder += "</name><description>";
    AppendKmlText(polygonFolder, description);
    polygonFolder += "</description><Polygon><outerBoundaryIs><LinearRing><coordinates>";
    // The rings are stored clockwise; KML wants the outer ring counter-clockwise, closed.
    const auto& v = polygon.Vertices;
    for (size_t k = 0; k <= v.size(); ++k) {
      const TPolygonVertex& vertex = v[(v.size() - k) % v.size()];
      double lat = 0, lon = 0;
      fit.ToWgs84(vertex.North, vertex.East, lat, lon);
      if (k > 0) polygonFolder += ' ';
      AppendCoordinate(polygonFolder, lat, lon);
    }
    polygonFolder += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\r\n";
    ++content.PlacedPolygons;
    ++content.PlacedThroughFit;
  }
  if (!polygonFolder.empty()) kml += "<Folder><name>GIS poligonok</name>\r\n" + polygonFolder + "</Folder>\r\n";
  kml += "</Document>\r\n</kml>\r\n";
  return content;
}

// ---------------------------------------------------------------- KMZ

std::string BuildKmz(std::string_view kml) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer != nullptr ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  if (archive == nullptr) {
    if (buffer != nullptr) zip_source_free(buffer);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw TAppError("A KMZ nem hozható létre: " + detail);
  }
  zip_error_fini(&error);
  zip_source_keep(buffer);  // the archive's bytes are read from it after closing
  auto fail = [&](const std::string& detail) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw TAppError("A KMZ nem hozható létre: " + detail);
  };
  zip_source_t* entry = zip_source_buffer(archive, kml.data(), kml.size(), 0);
  if (entry == nullptr) fail(zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, "doc.kml", entry, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(entry);
    fail(zip_strerror(archive));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // 1980-01-01 00:00 in the archive's DOS time: the same document, the same bytes.
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(archive, at, 0, (0 << 9) | (1 << 5) | 1, 0) != 0)
    fail(zip_strerror(archive));
  if (zip_close(archive) != 0) fail(zip_strerror(archive));

  std::string bytes;
  bool ok = zip_source_open(buffer) == 0;
  if (ok) {
    zip_int64_t size = -1;
    if (zip_source_seek(buffer, 0, SEEK_END) == 0) size = zip_source_tell(buffer);
    ok = size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0;
    if (ok) {
      bytes.resize(static_cast<size_t>(size));
      ok = zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size)) == size;
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (!ok) throw TAppError("A KMZ nem hozható létre: a tömörített adat nem olvasható.");
  return bytes;
}

std::string KmlStatusNote(const TKmlContent& content, const TEovToWgs84Fit& fit) {
  std::string note;
  if (content.OmittedPoints > 0 || content.OmittedPolygons > 0) {
    note = "FIGYELEM: a KMZ-ből kimaradt " + IntToStr(content.OmittedPoints) + " csak EOV-ban ismert pont és " +
           IntToStr(content.OmittedPolygons) + " GIS poligon (" + fit.Problem() + ").";
  } else if (content.PlacedThroughFit > 0) {
    note = "KMZ: az EOV-ban ismert elemek illesztéssel átszámítva (" + IntToStr(fit.PointCount()) +
           " közös pont, legnagyobb eltérés " + ResidualText(fit.MaxResidual()) + ").";
  }
  return note;
}

std::string ExportKmz(const std::filesystem::path& file, std::string_view projectName, const TSurveyPointArray& points,
                      const TGisPolygonRowArray& polygons) {
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(points);
  const TKmlContent content = BuildKml(projectName, points, polygons, fit);
  WriteFileAtomic(file, BuildKmz(content.Kml));
  return KmlStatusNote(content, fit);
}

}  // namespace velmaro
