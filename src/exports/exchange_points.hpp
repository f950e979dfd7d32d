#pragma once
// What the survey exchange files (LandXML, the GeoEasy data set) write of a
// point, decided once so that the formats agree: which points have a position,
// which a height, the code, and a name that no other point of the file has.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "survey/survey_types.hpp"

namespace velmaro {

// Text from outside made printable on one line: tab, LF and CR become a
// blank; a control character and every byte that starts no valid UTF-8
// character become U+FFFD (see ForEachTextChar).
std::string CleanExchangeText(std::string_view text);

// The point has finite EOV coordinates other than (0, 0), as every position
// the exports place.
bool HasExchangePosition(const TSurveyPoint& point);

// The point carries a height: a measured point always, a point known only
// from the database when it has one; never a height that is not finite.
bool HasExchangeHeight(const TSurveyPoint& point);

// The point's code as the exchange files give it: the code name, or when it
// has none the code number (none for 0); cleaned. Empty when there is none.
std::string ExchangePointCode(const TSurveyPoint& point);

struct TExchangeNames {
  std::vector<std::string> Names;  // one per point given, in their order
  int32_t Renamed = 0;             // names that got a suffix
};

// Cleaned point names, each one different from every other: the exchange
// files key their points by name. The first point of a name keeps it; a later
// one with the same name (ASCII letter case not counting, as everywhere in
// this program) gets "_2", "_3", ... appended, the first number that makes a
// name that neither another point has nor an earlier suffix made.
TExchangeNames UniqueExchangeNames(const std::vector<std::string_view>& names);

}  // namespace velmaro
