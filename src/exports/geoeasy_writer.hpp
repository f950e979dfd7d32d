#pragma once
// The points as a GeoEasy data set: <projekt>.coo, the coordinate list, and
// <projekt>.geo, the field book, loaded together by GeoEasy.
//
// The layout follows GeoEasy's own reference of its data format (the GeoEasy
// Reference Guide, appendix "GeoEasy data format", published with GeoEasy
// 3.x in its repository as doc/reference_guide.rst): each line of either file
// is a Tcl list of {code value} pairs, in no particular order. The codes used
// here, all from that appendix:
//   coo file:  5 point ID, 4 point code, 37 north, 38 east, 39 elevation;
//   geo file:  observation records of 5 point ID (obligatory), 4 point code
//              and 6 signal height.
// EOV's X is the northing and its Y the easting, so X goes to 37 and Y to 38.
//
// The appendix gives no record for coordinates measured by GNSS: the geo
// file's observation records carry only angles, distances and heights
// measured from a station (code 2), which a GNSS point does not have. So the
// field book lists every measured point, in measuring order, with its code
// and its antenna height as the signal height, and no station record; its
// coordinates are in the coo file, as GeoEasy keeps them. Points known only
// from the database were not measured and are in the coo file alone.
//
// Text is UTF-8. Every value is written as a Tcl list element that a Tcl list
// parser reads back as it was (see AppendTclListElement); lines end in CR LF,
// which a Tcl list parser takes for white space.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "survey/survey_types.hpp"

namespace velmaro {

struct TGeoEasyFiles {
  std::string Coo;  // coordinate list
  std::string Geo;  // field book
  int32_t WrittenPoints = 0;
  // Points left out of both files: no EOV position (coordinates not finite,
  // or 0 and 0).
  int32_t OmittedPoints = 0;
  // Points whose name another point of the data set already had; they are
  // written under the name with a suffix (see UniqueExchangeNames), since
  // GeoEasy keys points by their ID.
  int32_t RenamedPoints = 0;
};

// Appends `text` as one element of a Tcl list: as it is when it holds no
// character special to a list, in braces when it holds no brace or
// backslash, otherwise with a backslash before each special character.
// An empty text is "{}". Text is written as given: callers clean it first.
void AppendTclListElement(std::string& out, std::string_view text);

// Both files, the same bytes for the same points. An empty point list gives
// two empty files.
TGeoEasyFiles BuildGeoEasy(const TSurveyPointArray& points);

// Writes the coordinate list to `cooFile` (<projekt>.coo) and the field book
// to `geoFile` (<projekt>.geo, the same folder and stem, as GeoEasy finds the
// two), each through a temporary file and a rename; returns the counts.
// Throws TFileError when a file cannot be written.
TGeoEasyFiles WriteGeoEasyFiles(const std::filesystem::path& cooFile, const std::filesystem::path& geoFile,
                                const TSurveyPointArray& points);

}  // namespace velmaro
