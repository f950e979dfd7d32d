#pragma once
// The points as a LandXML 1.2 document (<projekt>.xml) for CAD and survey
// software: the measured and the database points as COGO points in EOV
// (EPSG:23700) with EOMA 1980 heights, metres.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/date_time.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

// The program that makes the document, as its Application element names it.
struct TLandXmlApplication {
  std::string Name;
  std::string Version;
  std::string Manufacturer;
};

// This program: "Velmaro Survey Report", the version of the build (the
// project version of CMakeLists.txt), "Velmaro".
TLandXmlApplication ProgramLandXmlApplication();

struct TLandXmlContent {
  std::string Xml;  // the whole document, UTF-8, CR LF line ends
  int32_t WrittenPoints = 0;
  // Points left out: no EOV position (coordinates not finite, or 0 and 0).
  int32_t OmittedPoints = 0;
  // Points whose name another point of the file already had; they are
  // written under the name with a suffix (see UniqueExchangeNames), since the
  // schema keys the CgPoint elements by name.
  int32_t RenamedPoints = 0;
};

// The document: one CgPoints collection named after the project holding every
// point with an EOV position, in list order, "northing easting elevation"
// (or "northing easting" for a point without a height) to the millimetre.
// `now` (local time) is the document's date and time.
TLandXmlContent BuildLandXml(std::string_view projectName, const TSurveyPointArray& points, TDateTime now,
                             const TLandXmlApplication& application);

// Writes BuildLandXml's document to `file` through a temporary file and a
// rename; returns its counts. Throws TFileError when the file cannot be
// written; the target then stays as it was.
TLandXmlContent WriteLandXmlFile(const std::filesystem::path& file, std::string_view projectName,
                                 const TSurveyPointArray& points, TDateTime now,
                                 const TLandXmlApplication& application);

}  // namespace velmaro
