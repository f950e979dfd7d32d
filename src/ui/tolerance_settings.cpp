/*
 * Turns the quality limits into the texts of the "Tűréshatárok" boxes and parses those texts back,
 * field by field in LimitFields() order. The float-is-breach flag passes through unchanged in both
 * directions. Parsing stops at the first invalid box.
 */
#include "ui/tolerance_settings.hpp"

#include "common/errors.hpp"
#include "common/text.hpp"

namespace velmaro {

TToleranceTexts ToleranceTexts(const TQualityLimits& limits) {
  TToleranceTexts texts;
  // Each box's text comes from FormatLimit with the field descriptor at the same index, so box i
  // always shows field i.
  for (size_t i = 0; i < kLimitFieldCount; ++i) texts.Limits[i] = FormatLimit(LimitFields()[i], limits);
  texts.FloatIsBreach = limits.FloatIsBreach;
  return texts;
}

TQualityLimits ParseToleranceTexts(const TToleranceTexts& texts) {
  TQualityLimits limits;
  for (size_t i = 0; i < kLimitFieldCount; ++i) {
    const TLimitField& field = LimitFields()[i];
    // TryParseLimit writes the parsed value into `limits` and reports success; on failure the loop
    // throws at once, so later boxes are never checked.
    if (TryParseLimit(field, texts.Limits[i], limits)) continue;
    std::string label(field.Label);
    // A trailing colon is dropped so the label reads naturally inside the quoted message, e.g.
    // "Max. eltérés:" becomes "Max. eltérés".
    if (!label.empty() && label.back() == ':') label.pop_back();
    const std::string expected = field.Kind == TLimitKind::Count     ? "0 és 999 közötti egész számot"
                                 : field.Kind == TLimitKind::Minutes ? "0 vagy annál nagyobb számot (pl. 30)"
                                                                     : "0-nál nagyobb számot (pl. 0.030)";
    throw TAppError("A(z) \"" + label + "\" tűréshatár értéke érvénytelen: \"" + Trim(texts.Limits[i]) + "\". " +
                    expected + " adj meg.");
  }
  limits.FloatIsBreach = texts.FloatIsBreach;
  return limits;
}

}  // namespace velmaro
