#include "report/report_template.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "common/number_format.hpp"
#include "common/text_sink.hpp"

namespace velmaro {

namespace {

// ---------------------------------------------------------------- field catalogue

enum class TPointField : int {
  SeqNo,
  PName,
  CodeName,
  CodeNumber,
  PType,
  East,
  North,
  Elev,
  PoleHeight,  // first field left empty for a point without GNSS data
  Lat,
  Lon,
  Alt,
  LocalDate,
  LocalTime,
  UtcDate,
  UtcTime,
  Epoch,
  Solution,
  HRMS,
  VRMS,
  PDOP,
  SatUsed,
  SatTracked,
  CutoffAngle,
  TiltCompensation,
  CorrectionAge,
  BaseName,
  BaseMountPoint,
  BaseLat,
  BaseLon,
  BaseAlt,  // last field left empty for a point without GNSS data
  StakeoutRefSeq,
  StakeoutRefName,
  dEast,
  dNorth,
  dElev,
  Count
};
constexpr int kPointFieldCount = static_cast<int>(TPointField::Count);

constexpr std::array<std::string_view, kPointFieldCount> kPointFieldNames = {
    "SeqNo",     "PName",          "CodeName",       "CodeNumber", "PType",    "East",
    "North",     "Elev",           "PoleHeight",     "Lat",        "Lon",      "Alt",
    "LocalDate", "LocalTime",      "UtcDate",        "UtcTime",    "Epoch",    "Solution",
    "HRMS",      "VRMS",           "PDOP",           "SatUsed",    "SatTracked", "CutoffAngle",
    "TiltCompensation", "CorrectionAge", "BaseName", "BaseMountPoint", "BaseLat", "BaseLon",
    "BaseAlt",   "StakeoutRefSeq", "StakeoutRefName", "dEast",     "dNorth",   "dElev"};

int PointFieldIndex(std::string_view name) {
  for (int i = 0; i < kPointFieldCount; ++i)
    if (EqualsNoCase(kPointFieldNames[i], name)) return i;
  return -1;
}

void SetText(TFieldEntry& e, std::string_view text) {
  e.Kind = TFieldKind::Text;
  e.Text.assign(text);
}

void SetInteger(TFieldEntry& e, int64_t value) {
  e.Kind = TFieldKind::Integer;
  e.IntValue = value;
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  e.Text.assign(buf, res.ptr);  // keeps the entry's buffer from point to point
}

void SetFloat(TFieldEntry& e, double value, int32_t decimals) {
  e.Kind = TFieldKind::Float;
  e.FloatValue = value;
  e.Decimals = decimals;
  e.Text.clear();
  AppendFixed(e.Text, value, decimals);
}

// The value of one catalogue field of a point. Both the field map and the
// pre-parsed point block go through here, so they cannot disagree.
void FillPointField(const TSurveyPoint& p, TPointField field, TFieldEntry& e) {
  if (p.DatabaseOnly && field >= TPointField::PoleHeight && field <= TPointField::BaseAlt) {
    SetText(e, {});
    return;
  }
  switch (field) {
    case TPointField::SeqNo: SetInteger(e, p.SeqNo); return;
    case TPointField::PName: SetText(e, p.PName); return;
    case TPointField::CodeName: SetText(e, p.CodeName); return;
    case TPointField::CodeNumber: SetInteger(e, p.CodeNumber); return;
    case TPointField::PType: SetText(e, p.PType); return;
    case TPointField::East: SetFloat(e, p.East, 3); return;
    case TPointField::North: SetFloat(e, p.North, 3); return;
    case TPointField::Elev:
      if (p.DatabaseOnly && !p.HasElev)
        SetText(e, {});
      else
        SetFloat(e, p.Elev, 3);
      return;
    case TPointField::PoleHeight: SetFloat(e, p.PoleHeight, 3); return;
    case TPointField::Lat: SetFloat(e, p.Lat, 8); return;
    case TPointField::Lon: SetFloat(e, p.Lon, 8); return;
    case TPointField::Alt: SetFloat(e, p.Alt, 3); return;
    case TPointField::LocalDate: SetText(e, FormatDate(p.LocalDateTime)); return;
    case TPointField::LocalTime: SetText(e, FormatTime(p.LocalDateTime)); return;
    case TPointField::UtcDate: SetText(e, FormatDate(p.UtcDateTime)); return;
    case TPointField::UtcTime: SetText(e, FormatTime(p.UtcDateTime)); return;
    case TPointField::Epoch: SetInteger(e, p.Epoch); return;
    case TPointField::Solution: SetText(e, p.Solution); return;
    case TPointField::HRMS: SetFloat(e, p.HRMS, 3); return;
    case TPointField::VRMS: SetFloat(e, p.VRMS, 3); return;
    case TPointField::PDOP: SetFloat(e, p.PDOP, 3); return;
    case TPointField::SatUsed: SetInteger(e, p.SatUsed); return;
    case TPointField::SatTracked: SetInteger(e, p.SatTracked); return;
    case TPointField::CutoffAngle: SetInteger(e, p.CutoffAngle); return;
    case TPointField::TiltCompensation: SetText(e, p.TiltCompensation); return;
    case TPointField::CorrectionAge:
      if (p.HasCorrectionAge) {
        SetText(e, IntToStr(p.CorrectionAge));
        e.Text.append(" mp");
      } else {
        SetText(e, "-");
      }
      return;
    case TPointField::BaseName: SetText(e, p.BaseName); return;
    case TPointField::BaseMountPoint: SetText(e, p.BaseMountPoint); return;
    case TPointField::BaseLat: SetFloat(e, p.BaseLat, 8); return;
    case TPointField::BaseLon: SetFloat(e, p.BaseLon, 8); return;
    case TPointField::BaseAlt: SetFloat(e, p.BaseAlt, 3); return;
    case TPointField::StakeoutRefSeq: SetInteger(e, p.StakeoutRefSeq); return;
    case TPointField::StakeoutRefName: SetText(e, p.StakeoutRefName); return;
    case TPointField::dEast: SetFloat(e, p.dEast, 3); return;
    case TPointField::dNorth: SetFloat(e, p.dNorth, 3); return;
    case TPointField::dElev: SetFloat(e, p.dElev, 3); return;
    default: SetText(e, {}); return;
  }
}

// ---------------------------------------------------------------- point block

bool SameReferenceStation(const TSurveyPoint& a, const TSurveyPoint& b) {
  constexpr double kTolerance = 1e-7;
  return a.BaseName == b.BaseName && std::fabs(a.BaseLat - b.BaseLat) <= kTolerance &&
         std::fabs(a.BaseLon - b.BaseLon) <= kTolerance;
}

// One variant of the point block, parsed once into literal runs and field
// references. Filling it for a point prints exactly what expanding the row text
// with that point's full field map prints, while computing only the fields the
// row uses.
class TCompiledRow {
 public:
  explicit TCompiledRow(std::string rowText) : text_(std::move(rowText)) {
    std::array<int, kPointFieldCount> slotOfField;
    slotOfField.fill(-1);
    ScanTemplate(
        std::string_view(text_), [&](std::string_view literal) { AddLiteral(literal); },
        [&](std::string_view tag, std::string_view name, std::string_view format) {
          const int field = PointFieldIndex(name);
          if (field < 0) {
            // Unknown names print their tag, which is a piece of the row text.
            AddLiteral(std::string_view(tag.data() - 2, tag.size() + 4));
            return;
          }
          if (slotOfField[field] < 0) {
            slotOfField[field] = static_cast<int>(slots_.size());
            slots_.push_back(TSlot{static_cast<TPointField>(field), {}});
          }
          TSegment s;
          s.Slot = slotOfField[field];
          s.Format = ParseFieldFormat(format);
          segments_.push_back(s);
        });
  }

  void Append(std::string& out, const TSurveyPoint& point, bool html) {
    for (TSlot& slot : slots_) FillPointField(point, slot.Field, slot.Entry);
    const std::string_view text(text_);
    for (const TSegment& s : segments_) {
      if (s.Slot < 0)
        out.append(text.substr(s.Offset, s.Length));
      else
        AppendFieldValue(out, slots_[static_cast<size_t>(s.Slot)].Entry, s.Format, html);
    }
  }

 private:
  struct TSlot {
    TPointField Field;
    TFieldEntry Entry;  // reused from point to point
  };
  struct TSegment {
    int Slot = -1;  // -1: literal text_[Offset, Offset + Length)
    size_t Offset = 0, Length = 0;
    TFieldFormat Format;
  };

  void AddLiteral(std::string_view piece) {
    const size_t offset = static_cast<size_t>(piece.data() - text_.data());
    if (!segments_.empty() && segments_.back().Slot < 0 &&
        segments_.back().Offset + segments_.back().Length == offset) {
      segments_.back().Length += piece.size();
      return;
    }
    TSegment s;
    s.Offset = offset;
    s.Length = piece.size();
    segments_.push_back(s);
  }

  std::string text_;
  std::vector<TSlot> slots_;
  std::vector<TSegment> segments_;
};

// ---------------------------------------------------------------- files

// Lines split at CR, LF or CR LF, each followed by CR LF.
std::string JoinLinesCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  ForEachLine(text, [&](std::string_view line) {
    out.append(line);
    out.append("\r\n");
  });
  return out;
}

std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a piece of template text prints the field `name`.
bool UsesField(std::string_view text, std::string_view name) {
  bool used = false;
  ScanTemplate(
      text, [](std::string_view) {},
      [&](std::string_view, std::string_view tagName, std::string_view) {
        used = used || EqualsNoCase(tagName, name);
      });
  return used;
}

// Whether the parts of a template outside its point block print the plan.
bool PrintsPlanSketch(const TSectionSplit& block) {
  return UsesField(block.Before, kPlanSketchField) || UsesField(block.After, kPlanSketchField);
}

std::optional<TPreparedTemplate> PrepareDocumentTemplate(const std::string& configuredTemplate,
                                                         const fs::path& programDir, std::string_view documentName,
                                                         std::string_view defaultFileName, std::string& error) {
  const std::string path = ResolveTemplatePath(configuredTemplate, defaultFileName, programDir);
  if (!FileExists(PathFromUtf8(path))) {
    error = "Nem található a " + std::string(documentName) + " sablonfájl: " + path;
    return std::nullopt;
  }

  TPreparedTemplate prepared;
  try {
    std::string bytes = ReadFileBytes(PathFromUtf8(path));
    // An editor's UTF-8 signature is an encoding mark, not template text.
    std::string_view content(bytes);
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    prepared.Text = JoinLinesCrLf(content);
  } catch (const std::exception& e) {
    error = "Nem sikerült betölteni a sablonfájlt (" + path + "): " + e.what();
    return std::nullopt;
  }

  prepared.Text = StripTemplateComments(prepared.Text);
  if (prepared.Text.find(kMakePdfMarker) != std::string::npos) {
    prepared.MakePdf = true;
    prepared.Text = ReplaceAll(prepared.Text, kMakePdfMarker, "");
  }
  if (prepared.Text.find(kByteOrderMarkMarker) != std::string::npos) {
    prepared.ByteOrderMark = true;
    prepared.Text = ReplaceAll(prepared.Text, std::string(kByteOrderMarkMarker) + "\r\n", "");
    prepared.Text = ReplaceAll(prepared.Text, kByteOrderMarkMarker, "");
  }
  prepared.Html = IsHtmlExtension(TemplateOutputExtension(path));
  const TSectionSplit block = SplitSection(prepared.Text, "POINTS");
  if (!block.Found) {
    error = std::string(kNoPointBlockError);
    return std::nullopt;
  }
  prepared.PrintsPlanSketch = PrintsPlanSketch(block);
  return prepared;
}

TRenderResult RenderDocument(const TSurveyPointArray& points, const TFieldbookHeader& header,
                             const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                             const TPlanSketchDrawingSource& drawing, std::string_view documentName,
                             std::string_view defaultFileName) {
  TRenderResult result;
  const std::optional<TPreparedTemplate> prepared =
      PrepareDocumentTemplate(configuredTemplate, programDir, documentName, defaultFileName, result.Error);
  if (!prepared) return result;
  result.MakePdf = prepared->MakePdf;
  TPreparedTemplate document = *prepared;
  DrawPlanSketch(document, points, drawing);
  TStringSink sink(result.Text);
  WriteDocument(document, points, header, now, sink);
  return result;
}

}  // namespace

// ---------------------------------------------------------------- fields

TFieldMap BuildHeaderFields(const TFieldbookHeader& header, TDateTime now) {
  TFieldMap map;
  map.AddText("ProjectName", header.ProjectName);
  map.AddText("OperatorName", header.OperatorName);
  map.AddText("VitelLicense", header.VitelLicense);
  map.AddText("InstrumentType", header.InstrumentType);
  map.AddText("InstrumentSerial", header.InstrumentSerial);
  map.AddText("GeneratedAt", FormatDateTime(now));
  return map;
}

TFieldMap BuildHeaderFields(const TFieldbookHeader& header) { return BuildHeaderFields(header, NowLocal()); }

TFieldMap BuildPointFields(const TSurveyPoint& point) {
  TFieldMap map;
  for (int field = 0; field < kPointFieldCount; ++field) {
    TFieldEntry e;
    FillPointField(point, static_cast<TPointField>(field), e);
    map.Add(kPointFieldNames[field], std::move(e));
  }
  return map;
}

// ---------------------------------------------------------------- rendering

namespace {

const TPlanSketchDrawing kNoDrawing;

// The header part, the point rows and the closing part of a split template,
// into `sink` in pieces; stops after a whole row once the sink is full.
void RenderBlock(const TSectionSplit& block, std::span<const TSurveyPoint> points, const TFieldMap& headerFields,
                 bool html, ITextSink& sink) {
  std::string out = ExpandFields(block.Before, headerFields, html);

  // The rows go to the sink in pieces of about this size, so that memory stays
  // flat however many points there are.
  constexpr size_t kPieceBytes = size_t{1} << 18;
  // The two conditions give at most four distinct rows; each is parsed once,
  // when first needed.
  std::array<std::optional<TCompiledRow>, 4> rows;
  for (size_t i = 0; i < points.size(); ++i) {
    if (out.size() >= kPieceBytes) {
      sink.Write(out);
      out.clear();
      if (sink.Full()) return;
    }
    const TSurveyPoint& p = points[i];
    const bool newBase = i == 0 || !SameReferenceStation(p, points[i - 1]);
    const bool stakeout = p.IsCheckPoint && p.StakeoutRefSeq > 0;
    auto& row = rows[(newBase ? 2u : 0u) + (stakeout ? 1u : 0u)];
    if (!row) {
      const std::string withBase = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
      row.emplace(ApplyConditionalSection(withBase, "IF_STAKEOUT", stakeout));
    }
    row->Append(out, p, html);
  }

  out.append(ExpandFields(block.After, headerFields, html));
  sink.Write(out);
}

}  // namespace

bool RenderTemplateTo(std::string_view templateText, std::span<const TSurveyPoint> points,
                      const TFieldbookHeader& header, bool html, TDateTime now, ITextSink& sink,
                      const TPlanSketchDrawingSource& drawing) {
  const TSectionSplit block = SplitSection(templateText, "POINTS");
  if (!block.Found) return false;
  TFieldMap headerFields = BuildHeaderFields(header, now);
  // The plan is drawn only for a template that prints it: it costs a pass
  // over the points and, through `drawing`, a read of the project database.
  if (PrintsPlanSketch(block))
    headerFields.AddMarkup(kPlanSketchField, BuildPlanSketchSvg(points, drawing ? drawing() : kNoDrawing));
  RenderBlock(block, points, headerFields, html, sink);
  return true;
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html, TDateTime now,
                               const TPlanSketchDrawingSource& drawing) {
  TTemplateOutput result;
  TStringSink sink(result.Text);
  if (!RenderTemplateTo(templateText, points, header, html, now, sink, drawing)) {
    result.Text.clear();
    result.Error = std::string(kNoPointBlockError);
  }
  return result;
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html, TDateTime now) {
  return RenderTemplate(templateText, points, header, html, now, TPlanSketchDrawingSource());
}

void DrawPlanSketch(TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                    const TPlanSketchDrawingSource& drawing) {
  if (prepared.PrintsPlanSketch) prepared.PlanSketch = BuildPlanSketchSvg(points, drawing ? drawing() : kNoDrawing);
}

void WriteDocument(const TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                   const TFieldbookHeader& header, TDateTime now, ITextSink& sink) {
  if (prepared.ByteOrderMark) sink.Write(kUtf8ByteOrderMark);
  const TSectionSplit block = SplitSection(prepared.Text, "POINTS");
  if (!block.Found) return;  // a prepared template always has its block
  TFieldMap headerFields = BuildHeaderFields(header, now);
  if (prepared.PrintsPlanSketch) headerFields.AddMarkup(kPlanSketchField, prepared.PlanSketch);
  TCrLfLineSink lines(sink);
  RenderBlock(block, points, headerFields, prepared.Html, lines);
  lines.Finish();
}

std::optional<TPreparedTemplate> PrepareFieldbookTemplate(const std::string& configuredTemplate,
                                                          const fs::path& programDir, std::string& error) {
  return PrepareDocumentTemplate(configuredTemplate, programDir, "jegyzőkönyv", kFieldbookDefaultTemplate, error);
}

std::optional<TPreparedTemplate> PreparePointsListTemplate(const std::string& configuredTemplate,
                                                           const fs::path& programDir, std::string& error) {
  return PrepareDocumentTemplate(configuredTemplate, programDir, "koordináta jegyzék", kPointsListDefaultTemplate,
                                 error);
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html) {
  return RenderTemplate(templateText, points, header, html, NowLocal());
}

// ---------------------------------------------------------------- templates

std::string ResolveTemplatePath(const std::string& configuredPath, std::string_view defaultFileName,
                                const fs::path& programDir) {
  if (!configuredPath.empty() && FileExists(PathFromUtf8(configuredPath))) return configuredPath;
  return PathToUtf8(programDir / "Templates" / PathFromUtf8(defaultFileName));
}

std::string TemplateFileProblem(const std::string& path, std::string_view documentName) {
  if (path.empty()) return {};
  const std::string what = "A megadott " + std::string(documentName) + " sablon ";
  std::error_code ec;
  const fs::file_status status = fs::status(PathFromUtf8(path), ec);
  if (status.type() == fs::file_type::not_found) return what + "nem található: " + path;
  if (ec) return what + "nem érhető el: " + path + " (" + ec.message() + ")";
  if (fs::is_directory(status)) return what + "egy mappa, nem sablonfájl: " + path;
  if (!fs::is_regular_file(status)) return what + "nem közönséges fájl: " + path;
  try {
    TFileReader reader(PathFromUtf8(path));
    char first = 0;
    reader.Read(&first, 1);
  } catch (const std::exception& e) {
    return what + "nem olvasható: " + e.what();
  }
  return {};
}

std::string TemplateOutputExtension(std::string_view templatePath) {
  std::string_view name = FileNameOf(templatePath);
  const size_t lastDot = name.rfind('.');
  if (lastDot == std::string_view::npos) return {};
  name = name.substr(0, lastDot);
  const size_t innerDot = name.rfind('.');
  if (innerDot == std::string_view::npos) return {};
  return std::string(name.substr(innerDot + 1));
}

bool IsHtmlExtension(std::string_view extension) {
  return EqualsNoCase(extension, "html") || EqualsNoCase(extension, "htm");
}

std::string OutputExtension(const std::string& configuredPath, std::string_view defaultExtension) {
  // The built-in templates produce their document's default extension.
  if (configuredPath.empty() || !FileExists(PathFromUtf8(configuredPath))) return std::string(defaultExtension);
  std::string ext = TemplateOutputExtension(configuredPath);
  return ext.empty() ? std::string(defaultExtension) : ext;
}

TRenderResult RenderFieldbook(const TSurveyPointArray& points, const TFieldbookHeader& header,
                              const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                              const TPlanSketchDrawingSource& drawing) {
  return RenderDocument(points, header, configuredTemplate, programDir, now, drawing, "jegyzőkönyv",
                        kFieldbookDefaultTemplate);
}

TRenderResult RenderFieldbook(const TSurveyPointArray& points, const TFieldbookHeader& header,
                              const std::string& configuredTemplate) {
  return RenderFieldbook(points, header, configuredTemplate, ExecutableDir(), NowLocal());
}

TRenderResult RenderPointsList(const TSurveyPointArray& points, const TFieldbookHeader& header,
                               const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                               const TPlanSketchDrawingSource& drawing) {
  return RenderDocument(points, header, configuredTemplate, programDir, now, drawing, "koordináta jegyzék",
                        kPointsListDefaultTemplate);
}

TRenderResult RenderPointsList(const TSurveyPointArray& points, const TFieldbookHeader& header,
                               const std::string& configuredTemplate) {
  return RenderPointsList(points, header, configuredTemplate, ExecutableDir(), NowLocal());
}

}  // namespace velmaro
