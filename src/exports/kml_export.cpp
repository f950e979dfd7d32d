/*
 * Builds a Google Earth document for a project's points and GIS polygons, packs it into a
 * one-entry ZIP in memory, and writes that out as the KMZ file. ExportKmz sets the order of work.
 * It fits the EOV-to-WGS84 transformation from the points, and BuildKml places each point by its
 * own WGS84 position or through that fit, counting what it placed or left out. BuildKmz then
 * compresses the document, and KmlStatusNote turns the counts into a status line. Description
 * values are escaped for HTML and then, with everything else, for XML.
 */
#include "exports/kml_export.hpp"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/xml_text.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

// ---------------------------------------------------------------- text

// Text as XML character data, so a name typed on a phone can never make the
// document unreadable; names keep their line breaks, a control character
// shows as "?".
void AppendKmlText(std::string& out, std::string_view text) { AppendXmlText(out, text, {false, "?", "&apos;"}); }

// Google Earth shows a description as HTML: values are escaped for HTML first,
// then the whole description for XML.
std::string HtmlLine(std::string_view label, std::string_view value) {
  // Only &, <, > and the double quote are replaced here; the XML escaping of the whole description
  // follows later in AppendKmlText. Example: label "Kód" and value "A<B" give "Kód: A&lt;B".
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

// KML writes a coordinate as "longitude,latitude", so the order is the reverse of the parameters;
// both are given to eight decimals of a degree.
void AppendCoordinate(std::string& out, double lat, double lon) {
  AppendFixed(out, lon, 8);
  out += ',';
  AppendFixed(out, lat, 8);
}

// A code name that is blank after trimming puts the point in the "Kód nélkül" folder, so names
// made only of spaces never open a folder of their own.
std::string FolderNameOf(const TSurveyPoint& p) {
  const std::string code = Trim(p.CodeName);
  return code.empty() ? std::string("Kód nélkül") : code;
}

}  // namespace

// ---------------------------------------------------------------- document

std::string KmlPointDescription(const TSurveyPoint& point, bool throughFit, double fitResidual) {
  std::vector<std::string> lines;
  lines.push_back(HtmlLine("Kód", point.CodeName));
  // The height line is left out only for a database-only point that has no height; a measured
  // point always shows one.
  if (point.HasElev || !point.DatabaseOnly) lines.push_back(HtmlLine("Magasság", FormatFixed(point.Elev, 3) + " m"));
  lines.push_back(HtmlLine("EOV", "Y " + FormatFixed(point.East, 3) + ", X " + FormatFixed(point.North, 3)));
  // The point's quality: the solution the receiver reported, the verdict
  // against the tolerances, and how a repeat or a check agreed, as the
  // documents give them.
  if (!point.DatabaseOnly && !Trim(point.Solution).empty()) lines.push_back(HtmlLine("Megoldás", point.Solution));
  // A database-only point gets the no-measurement verdict whatever its QualityBreach holds,
  // because there is no measurement to judge against the tolerances.
  if (point.DatabaseOnly)
    lines.push_back(HtmlLine("Minősítés", kNoMeasurementVerdict));
  else if (point.QualityBreach)
    lines.push_back(HtmlLine("Minősítés", "tűréshatár-túllépés: " + std::string(point.QualityVerdict())));
  else
    lines.push_back(HtmlLine("Minősítés", "megfelel"));
  // The horizontal distance appears only when it is finite; otherwise the line holds the verdict
  // alone.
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
                                 FitDistanceText(fitResidual)));
  // Lines are joined by "<br>" only between them, so there is no trailing break after the last
  // line.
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
  // Each folder's placemarks collect as text under its code name. The map alone would list folders
  // alphabetically, so folderOrder keeps them in the order the codes first appear.
  std::map<std::string, std::string> folders;
  for (const TSurveyPoint& p : points) {
    double lat = 0, lon = 0;
    bool throughFit = false;
    // A point's own WGS84 position wins over the fit. A point without one goes through the fit
    // only if it has EOV coordinates and the fit is usable. Any other point is counted as omitted
    // and gets no placemark.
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
    // try_emplace creates an empty folder text only for a code name not seen before; `added` then
    // records the name in folderOrder.
    auto [it, added] = folders.try_emplace(folder);
    if (added) folderOrder.push_back(folder);
    std::string& out = it->second;
    out += "<Placemark><name>";
    AppendKmlText(out, p.PName);
    out += "</name><description>";
    // The HTML built by KmlPointDescription is escaped again as XML text. So an "&" in a value
    // becomes "&amp;amp;" in the file, and Google Earth shows a plain "&".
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
  // With no common points in the fit, no document description is written. Otherwise it states the
  // count and largest residual when the fit is usable, or the fit's problem when it is not.
  if (fit.PointCount() > 0) {
    kml += "<description>";
    AppendKmlText(kml, fit.Usable()
                           ? "Az EOV-ban ismert pontok és a poligonok a projekt " + IntToStr(fit.PointCount()) +
                                 " mért pontjára illesztett transzformációval kerültek a térképre; "
                                 "legnagyobb eltérés " +
                                 FitDistanceText(fit.MaxResidual()) + "."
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
    // A polygon needs a usable fit and at least three vertices, or it is counted as omitted. This
    // check also keeps the modulo below from dividing by zero.
    if (!fit.Usable() || polygon.Vertices.size() < 3) {
      ++content.OmittedPolygons;
      continue;
    }
    // Example: an unnamed polygon with ID 17 gets the name "GIS17".
    const std::string name = Trim(polygon.Name).empty() ? "GIS" + IntToStr(polygon.ID) : Trim(polygon.Name);
    std::string description =
        HtmlLine("Leírás", polygon.Description) + "<br>" +
        HtmlLine("Kerület", FormatFixed(polygon.Perimeter, 3) + " m") + "<br>" +
        HtmlLine("Terület", FormatFixed(polygon.Area, 3) + " m²") + "<br>" +
        HtmlLine("Helyzet", "EOV-ból átszámítva, legnagyobb eltérés " + FitDistanceText(fit.MaxResidual()));
    polygonFolder += "<Placemark><name>";
    AppendKmlText(polygonFolder, name);
    polygonFolder += "</name><description>";
    AppendKmlText(polygonFolder, description);
    polygonFolder += "</description><Polygon><outerBoundaryIs><LinearRing><coordinates>";
    // The rings are stored clockwise; KML wants the outer ring counter-clockwise, closed.
    const auto& v = polygon.Vertices;
    // k runs from 0 to size inclusive and takes the index (size - k) % size. For 4 vertices that
    // is 0, 3, 2, 1, 0: the order is reversed and the first vertex repeats to close the ring.
    for (size_t k = 0; k <= v.size(); ++k) {
      const TPolygonVertex& vertex = v[(v.size() - k) % v.size()];
      double lat = 0, lon = 0;
      fit.ToWgs84(vertex.North, vertex.East, lat, lon);
      if (k > 0) polygonFolder += ' ';
      AppendCoordinate(polygonFolder, lat, lon);
    }
    polygonFolder += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\r\n";
    ++content.PlacedPolygons;
    // A polygon counts as placed through the fit as well, since its vertices are known only in
    // EOV.
    ++content.PlacedThroughFit;
  }
  // The polygon folder is written only when at least one polygon was placed.
  if (!polygonFolder.empty()) kml += "<Folder><name>GIS poligonok</name>\r\n" + polygonFolder + "</Folder>\r\n";
  kml += "</Document>\r\n</kml>\r\n";
  return content;
}

// ---------------------------------------------------------------- KMZ

std::string BuildKmz(std::string_view kml) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is built in a growable memory buffer rather than a file, and its finished bytes
  // are read back from that buffer.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer != nullptr ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  // If zip_open_from_source fails, the buffer still belongs to this code and is freed here. The
  // error text is copied before zip_error_fini releases it.
  if (archive == nullptr) {
    if (buffer != nullptr) zip_source_free(buffer);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw TAppError("A KMZ nem hozható létre: " + detail);
  }
  zip_error_fini(&error);
  zip_source_keep(buffer);  // the archive's bytes are read from it after closing
  // After the archive is open, every error path goes through `fail`, which discards the archive
  // and frees the kept buffer before throwing.
  auto fail = [&](const std::string& detail) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw TAppError("A KMZ nem hozható létre: " + detail);
  };
  // With freep 0, the entry reads `kml`'s bytes where they are, so `kml` must stay alive until
  // zip_close below.
  zip_source_t* entry = zip_source_buffer(archive, kml.data(), kml.size(), 0);
  if (entry == nullptr) fail(zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, "doc.kml", entry, ZIP_FL_ENC_UTF_8);
  // A failed zip_file_add leaves the entry source with this code, so it is freed here before
  // `fail`.
  if (index < 0) {
    zip_source_free(entry);
    fail(zip_strerror(archive));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // 1980-01-01 00:00 in the archive's DOS time: the same document, the same bytes.
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(archive, at, 0, (0 << 9) | (1 << 5) | 1, 0) != 0)
    fail(zip_strerror(archive));
  // zip_close writes the whole archive into the buffer; only after it does the buffer hold the
  // finished bytes.
  if (zip_close(archive) != 0) fail(zip_strerror(archive));

  std::string bytes;
  // The kept buffer is reopened and read back. Seeking to the end gives its size, then the whole
  // content is read in one call. A failed seek or a short read leaves `ok` false.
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
  // The buffer is freed in both outcomes, since zip_source_keep held it past zip_close.
  zip_source_free(buffer);
  if (!ok) throw TAppError("A KMZ nem hozható létre: a tömörített adat nem olvasható.");
  return bytes;
}

std::string KmlStatusNote(const TKmlContent& content, const TEovToWgs84Fit& fit) {
  std::string note;
  // Omissions come first: if anything was left out, the note warns with both counts and the fit's
  // problem. Only otherwise does it report that the fit was used. Example: 2 omitted points and no
  // omitted polygons give a warning naming 2 and 0.
  if (content.OmittedPoints > 0 || content.OmittedPolygons > 0) {
    note = "FIGYELEM: a KMZ-ből kimaradt " + IntToStr(content.OmittedPoints) + " csak EOV-ban ismert pont és " +
           IntToStr(content.OmittedPolygons) + " GIS poligon (" + fit.Problem() + ").";
  } else if (content.PlacedThroughFit > 0) {
    note = "KMZ: az EOV-ban ismert elemek illesztéssel átszámítva (" + IntToStr(fit.PointCount()) +
           " közös pont, legnagyobb eltérés " + FitDistanceText(fit.MaxResidual()) + ").";
  }
  return note;
}

std::string ExportKmz(const std::filesystem::path& file, std::string_view projectName, const TSurveyPointArray& points,
                      const TGisPolygonRowArray& polygons) {
  // The fit comes from the same point list it later places. The file is written before the note is
  // built, so a failed write throws and no note is returned.
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(points);
  const TKmlContent content = BuildKml(projectName, points, polygons, fit);
  WriteFileAtomic(file, BuildKmz(content.Kml));
  return KmlStatusNote(content, fit);
}

}  // namespace velmaro
