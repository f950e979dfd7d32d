/*
 * Builds a LandXML 1.2 document as text from the survey points and writes it out through an atomic
 * file stream. BuildLandXml first picks the points that have an exchange position, counting the
 * rest as omitted, and makes their names unique. It then writes the fixed header, units,
 * coordinate system, project and application elements, followed by one CgPoint for each picked
 * point in list order. Every text attribute passes through CleanExchangeText and the escaping in
 * AppendAttribute.
 */
#include "exports/landxml_writer.hpp"

#include <vector>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/xml_text.hpp"
#include "exports/exchange_points.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kNamespace = "http://www.landxml.org/schema/LandXML-1.2";
constexpr std::string_view kSchemaLocation =
    "http://www.landxml.org/schema/LandXML-1.2 http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd";

// The projection and datums the field controller stores its grid
// coordinates and heights in. EPSG's name of 23700 is "HD72 / EOV", its
// ellipsoid GRS 1967.
constexpr std::string_view kCoordinateSystem =
    "<CoordinateSystem name=\"HD72 / EOV\" desc=\"Egységes Országos Vetület\" epsgCode=\"23700\" "
    "horizontalDatum=\"HD72\" verticalDatum=\"EOMA 1980\" ellipsoidName=\"GRS 1967\" "
    "projectedCoordinateSystemName=\"HD72 / EOV\"/>\r\n";

// The schema requires these five units of a Metric element; the document
// itself only holds lengths.
constexpr std::string_view kUnits =
    "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
    "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\"/></Units>\r\n";

// Attribute values: line breaks as blanks (a parser would make them blanks
// anyway), the markup characters as references.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlText(out, value, {true});
  out += '"';
}

// The measurement's local time as an xs:dateTime, when the point has one the
// schema can hold (a four-digit year).
bool AppendTimeStamp(std::string& out, const TSurveyPoint& p) {
  // A database-only point, or one whose time is zero, has no measurement time, so no timeStamp
  // attribute is written for it.
  if (p.DatabaseOnly || p.LocalDateTime == 0) return false;
  const TDateTimeParts parts = DecodeDateTime(p.LocalDateTime);
  if (parts.Year < 1900 || parts.Year > 9999) return false;
  out += " timeStamp=\"";
  out += FormatDate(p.LocalDateTime);
  out += 'T';
  out += FormatTime(p.LocalDateTime);
  out += '"';
  return true;
}

}  // namespace

TLandXmlApplication ProgramLandXmlApplication() {
  return {"Velmaro Survey Report", VELMARO_PROGRAM_VERSION, "Velmaro"};
}

TLandXmlContent BuildLandXml(std::string_view projectName, const TSurveyPointArray& points, TDateTime now,
                             const TLandXmlApplication& application) {
  TLandXmlContent content;
  // `placed` and `names` are filled in step, so unique.Names[i] is the name to write for
  // placed[i].
  std::vector<const TSurveyPoint*> placed;
  std::vector<std::string_view> names;
  for (const TSurveyPoint& p : points) {
    if (!HasExchangePosition(p)) {
      ++content.OmittedPoints;
      continue;
    }
    placed.push_back(&p);
    names.push_back(p.PName);
  }
  const TExchangeNames unique = UniqueExchangeNames(names);
  content.RenamedPoints = unique.Renamed;
  content.WrittenPoints = static_cast<int32_t>(placed.size());

  // The project name is cleaned once and used for both the Project element and the CgPoints
  // collection.
  const std::string project = CleanExchangeText(projectName);
  std::string& x = content.Xml;
  x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<LandXML xmlns=\"";
  x += kNamespace;
  x += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"";
  x += kSchemaLocation;
  x += "\" version=\"1.2\" date=\"";
  x += FormatDate(now);
  x += "\" time=\"";
  x += FormatTime(now);
  x += "\">\r\n";
  x += kUnits;
  x += kCoordinateSystem;
  x += "<Project";
  AppendAttribute(x, "name", project);
  x += "/>\r\n<Application";
  AppendAttribute(x, "name", CleanExchangeText(application.Name));
  AppendAttribute(x, "version", CleanExchangeText(application.Version));
  AppendAttribute(x, "manufacturer", CleanExchangeText(application.Manufacturer));
  x += "/>\r\n<CgPoints";
  AppendAttribute(x, "name", project);
  x += ">\r\n";
  for (size_t i = 0; i < placed.size(); ++i) {
    const TSurveyPoint& p = *placed[i];
    x += "<CgPoint";
    AppendAttribute(x, "name", unique.Names[i]);
    const std::string code = ExchangePointCode(p);
    if (!code.empty()) AppendAttribute(x, "code", code);
    // Only measured points carry role="measured"; database points are written without a role
    // attribute.
    if (!p.DatabaseOnly) x += " role=\"measured\"";
    // The return value is not needed here: when there is no valid time, nothing is appended.
    AppendTimeStamp(x, p);
    x += '>';
    // Northing comes before easting, each to three decimals. Example: North 250000.5 and East
    // 650000.25 are written "250000.500 650000.250".
    AppendFixed(x, p.North, 3);
    x += ' ';
    AppendFixed(x, p.East, 3);
    // Without an exchange height the point has only two coordinates, so no zero height is written
    // in its place.
    if (HasExchangeHeight(p)) {
      x += ' ';
      AppendFixed(x, p.Elev, 3);
    }
    x += "</CgPoint>\r\n";
  }
  x += "</CgPoints>\r\n</LandXML>\r\n";
  return content;
}

TLandXmlContent WriteLandXmlFile(const std::filesystem::path& file, std::string_view projectName,
                                 const TSurveyPointArray& points, TDateTime now,
                                 const TLandXmlApplication& application) {
  TLandXmlContent content = BuildLandXml(projectName, points, now, application);
  // The document is fully built before the stream opens, and Commit comes only after the whole
  // text is written.
  TAtomicFileStream out(file);
  out.Write(content.Xml);
  out.Commit();
  return content;
}

}  // namespace velmaro
