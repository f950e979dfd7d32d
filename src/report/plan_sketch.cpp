#include "report/plan_sketch.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

#include "common/text.hpp"
#include "common/xml_text.hpp"
#include "report/plan_sketch_labels.hpp"
#include "report/plan_sketch_scale.hpp"

namespace velmaro {

namespace {

using namespace plansketch;

// The sketch goes into HTML documents as well as SVG files: the apostrophe as
// a numeric reference, and a name's line breaks as spaces on its one label line.
constexpr TXmlEscaping kSvgEscaping{true, "\xEF\xBF\xBD", "&#39;"};

// Map frame and footer (paper units). The footer under the map holds the
// scale bar and the legend; the content keeps off the frame on the sides where
// the grid coordinates stand (top and left).
constexpr int kFooterHeight = 140;
constexpr int kInsetLeft = 70;
constexpr int kInsetTop = 70;
constexpr int kInsetRight = 50;
constexpr int kInsetBottom = 50;

constexpr int kSmallFont = 17;  // grid coordinates and footer notes
// Symbols of a kind closer than this (0.4 mm, a third of their size) are
// drawn once: the second would not show, and the plan's size stays bounded by
// the paper rather than by the number of points.
constexpr int kSymbolMergeCell = 4;
constexpr size_t kMaxLabelChars = 20;
constexpr size_t kMaxEntityTextChars = 60;
// Vertices (a text counts as ten) beyond which the database's drawing, the
// polygons first, is cut short, so that a huge drawing cannot make the
// document unprintable.
constexpr size_t kEntityBudget = 200000;

constexpr double kMaxRadius = 1e5;

constexpr std::string_view kEol = "\r\n";

enum class TSymbol : uint8_t { Fix, Float, Other, Database };
constexpr size_t kSymbolCount = 4;

struct TSymbolStyle {
  std::string_view Attributes;  // of the one path that holds every symbol of the kind
  std::string_view Legend;
};

// A FIX point is a filled dot (a zero-length stroke with round caps), FLOAT an
// open triangle, any other solution a cross, a point known only from the
// database (no GNSS data) an open square: told apart without colour as well.
constexpr std::array<TSymbolStyle, kSymbolCount> kSymbolStyles = {{
    {R"(fill="none" stroke="#1b7f3a" stroke-width="12" stroke-linecap="round")", "FIX megoldás"},
    {R"(fill="none" stroke="#d9822b" stroke-width="2.5" stroke-linejoin="round")", "FLOAT megoldás"},
    {R"(fill="none" stroke="#c62828" stroke-width="2.5")", "egyéb megoldás"},
    {R"(fill="none" stroke="#1f4e9c" stroke-width="2.2")", "adatbázis pont"},
}};

// ---------------------------------------------------------------- output helpers

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Symbol path data of one point at paper position (x, y).
void AppendSymbolPath(std::string& out, TSymbol symbol, int x, int y) {
  out += 'M';
  switch (symbol) {
    case TSymbol::Fix:
      AppendInt(out, x);
      out += ' ';
      AppendInt(out, y);
      out += "h0";
      break;
    case TSymbol::Float:
      AppendInt(out, x);
      out += ' ';
      AppendInt(out, y - 8);
      out += "l7 12h-14z";
      break;
    case TSymbol::Other:
      AppendInt(out, x - 6);
      out += ' ';
      AppendInt(out, y - 6);
      out += "l12 12m0-12l-12 12";
      break;
    case TSymbol::Database:
      AppendInt(out, x - 6);
      out += ' ';
      AppendInt(out, y - 6);
      out += "h12v12h-12z";
      break;
  }
}

TSymbol SymbolOf(const TSurveyPoint& p) {
  if (p.DatabaseOnly) return TSymbol::Database;
  if (EqualsNoCase(TrimView(p.Solution), "FIX")) return TSymbol::Fix;
  if (EqualsNoCase(TrimView(p.Solution), "FLOAT")) return TSymbol::Float;
  return TSymbol::Other;
}

void AppendShortXmlText(std::string& out, std::string_view text, size_t limit) {
  bool cut = false;
  AppendXmlText(out, ShortenedView(text, limit, cut), kSvgEscaping);
  if (cut) out += "\xE2\x80\xA6";
}

void AppendHexColor(std::string& out, uint32_t argb) {
  const unsigned r = (argb >> 16) & 0xFFu, g = (argb >> 8) & 0xFFu, b = argb & 0xFFu;
  // Unset, white and near-white colours show on a screen's dark background
  // and vanish on paper; they print dark grey, as CAD programs print white.
  if (argb == 0 || (r > 200 && g > 200 && b > 200)) {
    out += "#404040";
    return;
  }
  constexpr char kHex[] = "0123456789abcdef";
  out += '#';
  for (unsigned v : {r, g, b}) {
    out += kHex[v >> 4];
    out += kHex[v & 0xFu];
  }
}

// ---------------------------------------------------------------- what can be drawn

// Whether the plan can draw the entity at all (every vertex a usable place, a
// circle with a sensible radius); the extent takes in what it covers.
bool DrawableEntity(const TCadEntity& e) {
  if (e.Vertices.empty()) return false;
  for (const TCadVertex& v : e.Vertices)
    if (!UsableCoordinate(v.North, v.East)) return false;
  switch (e.Kind) {
    case TCadEntityKind::Polyline:
      return e.Vertices.size() >= 2;
    case TCadEntityKind::Circle:
      return std::isfinite(e.Radius) && e.Radius > 0 && e.Radius < kMaxRadius;
    case TCadEntityKind::Text:
      return !TrimView(e.Text).empty();
  }
  return false;
}

void AddEntityToExtent(const TCadEntity& e, TExtent& extent) {
  if (e.Kind == TCadEntityKind::Circle) {
    const TCadVertex& c = e.Vertices.front();
    extent.Add(c.North - e.Radius, c.East - e.Radius);
    extent.Add(c.North + e.Radius, c.East + e.Radius);
    return;
  }
  for (const TCadVertex& v : e.Vertices) extent.Add(v.North, v.East);
}

// A ground distance with its unit, "20 m" or "2 km". Bars and grid steps are
// whole metres: at the largest scale, 1:100, the bar is 2 m and the grid 5 m.
std::string DistanceText(double metres) {
  std::string out;
  if (metres >= 1000) {
    AppendInt(out, std::llround(metres / 1000));
    out += " km";
  } else {
    AppendInt(out, std::llround(metres));
    out += " m";
  }
  return out;
}

// ---------------------------------------------------------------- the plan

class TPlanWriter {
 public:
  TPlanWriter(std::span<const TSurveyPoint> points, const TPlanSketchDrawing& drawing, const TPlanSketchLayout& layout)
      : points_(points),
        drawing_(drawing),
        width_(std::clamp(layout.WidthMm, 40, 1000) * kUnitsPerMm),
        height_(std::clamp(layout.HeightMm, 40, 1000) * kUnitsPerMm),
        mapHeight_(height_ - kFooterHeight),
        room_(width_, mapHeight_) {}

  std::string Build(TPlanSketchStats& stats) {
    stats = {};
    for (const TSurveyPoint& p : points_) {
      if (UsableCoordinate(p.North, p.East))
        ++stats.PointsDrawn;
      else
        ++stats.PointsWithoutPlace;
    }

    TExtent extent;
    for (const TSurveyPoint& p : points_)
      if (UsableCoordinate(p.North, p.East)) extent.Add(p.North, p.East);
    for (const TCadEntity& e : drawing_.Entities)
      if (DrawableEntity(e)) AddEntityToExtent(e, extent);
    for (const TGisPolygonRow& polygon : drawing_.Polygons)
      if (DrawablePolygon(polygon))
        for (const TPolygonVertex& v : polygon.Vertices) extent.Add(v.North, v.East);

    std::string out;
    out.reserve(4096 + stats.PointsDrawn * 40);
    OpenSvg(out);
    if (extent.Empty()) {
      AppendEmptyMap(out);
    } else {
      scale_ = FitScale(extent, kInsetLeft, kInsetTop, width_ - kInsetRight, mapHeight_ - kInsetBottom, map_);
      stats.ScaleDenominator = scale_;
      AppendMap(out, stats);
    }
    AppendFooter(out, stats, extent.Empty());
    out += "</svg>";
    return out;
  }

 private:
  static bool DrawablePolygon(const TGisPolygonRow& polygon) {
    if (polygon.Vertices.size() < 3) return false;
    for (const TPolygonVertex& v : polygon.Vertices)
      if (!UsableCoordinate(v.North, v.East)) return false;
    return true;
  }

  void OpenSvg(std::string& out) const {
    out += R"(<svg xmlns="http://www.w3.org/2000/svg" class="helyszinrajz" width=")";
    AppendInt(out, width_ / kUnitsPerMm);
    out += R"(mm" height=")";
    AppendInt(out, height_ / kUnitsPerMm);
    out += R"(mm" viewBox="0 0 )";
    AppendInt(out, width_);
    out += ' ';
    AppendInt(out, height_);
    out += R"(" font-family="DejaVu Sans, Segoe UI, Arial, sans-serif" role="img" aria-label="Helyszínrajz vázlat">)";
    out += kEol;
    out += R"(<rect x="2" y="2" width=")";
    AppendInt(out, width_ - 4);
    out += R"(" height=")";
    AppendInt(out, mapHeight_ - 4);
    out += R"(" fill="#fff" stroke="#000" stroke-width="3.5"/>)";
    out += kEol;
  }

  void AppendEmptyMap(std::string& out) const {
    out += R"(<text x=")";
    AppendInt(out, width_ / 2);
    out += R"(" y=")";
    AppendInt(out, mapHeight_ / 2);
    out += R"(" font-size="30" text-anchor="middle" fill="#555">Nincs megjeleníthető pont vagy rajzelem.</text>)";
    out += kEol;
  }

  void AppendMap(std::string& out, TPlanSketchStats& stats) {
    // What stands on the frame goes into the occupancy first, so that names
    // keep clear of it: the north arrow, then the grid figures.
    const int arrowX = width_ - 80;
    room_.Take(arrowX - 40, 15, arrowX + 40, 215);
    std::string ticks = GridTicks();

    out += R"(<defs><clipPath id="helyszinrajz-terkep"><rect x="4" y="4" width=")";
    AppendInt(out, width_ - 8);
    out += R"(" height=")";
    AppendInt(out, mapHeight_ - 8);
    out += R"("/></clipPath></defs>)";
    out += kEol;
    out += R"svg(<g clip-path="url(#helyszinrajz-terkep)">)svg";
    out += kEol;
    AppendGridCrosses(out);
    AppendPolygons(out, stats);
    AppendEntities(out, stats);
    AppendPointsAndLabels(out, stats);
    out += "</g>";
    out += kEol;
    out += ticks;
    AppendNorthArrow(out, arrowX);
  }

  // Ticks on the four sides of the frame where the EOV grid lines meet it,
  // with the coordinate in metres along the top (Y, east) and the left side
  // (X, north, read from below).
  std::string GridTicks() {
    std::string out;
    const double step = GridStep(map_);
    std::string path;
    std::string figures;
    const double firstE = std::ceil(map_.EastAt(20) / step) * step;
    for (double e = firstE; map_.X(e) < width_ - 20; e += step) {
      const int x = map_.X(e);
      AppendTickPath(path, x, 2, 0, 28);
      AppendTickPath(path, x, mapHeight_ - 30, 0, 28);
      std::string figure;
      AppendInt(figure, std::llround(e));
      const int w = TextWidth(figure, kSmallFont);
      if (x - w / 2 < 50 || !room_.TryTake(x - w / 2, 32, x + w / 2, 52)) continue;
      figures += R"(<text x=")";
      AppendInt(figures, x);
      figures += R"(" y="48" text-anchor="middle">)";
      figures += figure;
      figures += "</text>";
      figures += kEol;
    }
    const double firstN = std::ceil(map_.NorthAt(mapHeight_ - 20) / step) * step;
    for (double n = firstN; map_.Y(n) > 20; n += step) {
      const int y = map_.Y(n);
      AppendTickPath(path, 2, y, 28, 0);
      AppendTickPath(path, width_ - 30, y, 28, 0);
      std::string figure;
      AppendInt(figure, std::llround(n));
      const int w = TextWidth(figure, kSmallFont);
      if (y - w / 2 < 50 || !room_.TryTake(32, y - w / 2, 52, y + w / 2)) continue;
      figures += R"(<text x="48" y=")";
      AppendInt(figures, y);
      figures += R"(" transform="rotate(-90 48 )";
      AppendInt(figures, y);
      figures += R"svg()" text-anchor="middle">)svg";
      figures += figure;
      figures += "</text>";
      figures += kEol;
    }
    out += R"(<path fill="none" stroke="#000" stroke-width="2" d=")";
    out += path;
    out += R"("/>)";
    out += kEol;
    out += R"(<g font-size=")";
    AppendInt(out, kSmallFont);
    out += R"(" fill="#333">)";
    out += kEol;
    out += figures;
    out += "</g>";
    out += kEol;
    return out;
  }

  static void AppendTickPath(std::string& path, int x, int y, int dx, int dy) {
    path += 'M';
    AppendInt(path, x);
    path += ' ';
    AppendInt(path, y);
    if (dx != 0) {
      path += 'h';
      AppendInt(path, dx);
    } else {
      path += 'v';
      AppendInt(path, dy);
    }
  }

  // A small cross where grid lines meet inside the map.
  void AppendGridCrosses(std::string& out) const {
    const double step = GridStep(map_);
    std::string path;
    const double firstE = std::ceil(map_.EastAt(40) / step) * step;
    const double firstN = std::ceil(map_.NorthAt(mapHeight_ - 40) / step) * step;
    for (double e = firstE; map_.X(e) < width_ - 40; e += step)
      for (double n = firstN; map_.Y(n) > 40; n += step) {
        const int x = map_.X(e), y = map_.Y(n);
        path += 'M';
        AppendInt(path, x - 15);
        path += ' ';
        AppendInt(path, y);
        path += "h30m-15-15v30";
      }
    if (path.empty()) return;
    out += R"(<path fill="none" stroke="#888" stroke-width="1.5" d=")";
    out += path;
    out += R"("/>)";
    out += kEol;
  }

  void AppendPolygons(std::string& out, TPlanSketchStats& stats) {
    bool any = false;
    for (const TGisPolygonRow& polygon : drawing_.Polygons) {
      if (!DrawablePolygon(polygon)) continue;
      if (polygon.Vertices.size() > budget_) {
        entitiesCut_ = true;
        break;
      }
      budget_ -= polygon.Vertices.size();
      if (!any) {
        out += R"(<g fill="#ffa500" fill-opacity="0.15" stroke="#e07b00" stroke-width="3" stroke-linejoin="round">)";
        out += kEol;
        any = true;
      }
      std::string d;
      AppendPathData(d, polygon.Vertices, true);
      if (d.empty()) continue;  // the whole polygon falls on one spot of the paper
      out += R"(<path d=")";
      out += d;
      out += R"("/>)";
      out += kEol;
      ++stats.PolygonsDrawn;
    }
    if (any) {
      out += "</g>";
      out += kEol;
    }
  }

  struct TTextPlace {
    int X = 0, Y = 0;  // start of the baseline
    int Size = 0, Width = 0;
  };

  // A drawing text at its height in the drawing (the DXF's rule for heights
  // out of range), kept between 1.4 and 4 mm so that it stays readable and
  // never swamps the plan.
  TTextPlace PlaceEntityText(const TCadEntity& e) const {
    TTextPlace place;
    const TCadVertex& t = e.Vertices.front();
    const double height = e.TextHeight > 0.01 && e.TextHeight <= 20 ? e.TextHeight : 0.5;
    place.X = map_.X(t.East);
    place.Y = map_.Y(t.North);
    place.Size = std::clamp(ToPaper(height * map_.K), 14, 40);
    bool cut = false;
    place.Width = TextWidth(ShortenedView(e.Text, kMaxEntityTextChars, cut), place.Size) + (cut ? place.Size : 0);
    return place;
  }

  void AppendEntities(std::string& out, TPlanSketchStats& stats) {
    bool any = false;
    for (const TCadEntity& e : drawing_.Entities) {
      if (!DrawableEntity(e)) continue;
      // Texts of the drawing thin out like the names: where they would cover
      // one another (or a grid figure), the first one stays.
      TTextPlace text;
      if (e.Kind == TCadEntityKind::Text) {
        text = PlaceEntityText(e);
        if (!room_.TryTake(text.X, text.Y - text.Size * 3 / 4, text.X + text.Width, text.Y + text.Size / 4)) continue;
      }
      const size_t cost = e.Kind == TCadEntityKind::Polyline ? e.Vertices.size() : 10;
      if (cost > budget_) {
        entitiesCut_ = true;
        break;
      }
      budget_ -= cost;
      if (!any) {
        out += R"(<g fill="none" stroke-width="2.5" stroke-linejoin="round" stroke-linecap="round">)";
        out += kEol;
        any = true;
      }
      ++stats.EntitiesDrawn;
      switch (e.Kind) {
        case TCadEntityKind::Polyline: {
          std::string d;
          AppendPathData(d, e.Vertices, e.Closed);
          if (d.empty()) break;
          out += R"(<path stroke=")";
          AppendHexColor(out, e.Color);
          out += R"(" d=")";
          out += d;
          out += R"("/>)";
          out += kEol;
          break;
        }
        case TCadEntityKind::Circle: {
          const TCadVertex& c = e.Vertices.front();
          out += R"(<circle stroke=")";
          AppendHexColor(out, e.Color);
          out += R"(" cx=")";
          AppendInt(out, map_.X(c.East));
          out += R"(" cy=")";
          AppendInt(out, map_.Y(c.North));
          out += R"(" r=")";
          AppendInt(out, std::max(1, ToPaper(e.Radius * map_.K)));
          out += R"("/>)";
          out += kEol;
          break;
        }
        case TCadEntityKind::Text: {
          entityTexts_ += R"(<text x=")";
          AppendInt(entityTexts_, text.X);
          entityTexts_ += R"(" y=")";
          AppendInt(entityTexts_, text.Y);
          entityTexts_ += R"(" font-size=")";
          AppendInt(entityTexts_, text.Size);
          entityTexts_ += R"(" fill=")";
          AppendHexColor(entityTexts_, e.Color);
          entityTexts_ += R"(">)";
          AppendShortXmlText(entityTexts_, e.Text, kMaxEntityTextChars);
          entityTexts_ += "</text>";
          entityTexts_ += kEol;
          break;
        }
      }
    }
    if (any) {
      out += "</g>";
      out += kEol;
    }
  }

  // Path data of a line or ring: absolute start, then relative steps between
  // distinct paper positions (short numbers), "z" when closed. Empty when
  // every vertex falls on the same spot.
  template <typename TVertices>
  void AppendPathData(std::string& d, const TVertices& vertices, bool closed) const {
    int lastX = 0, lastY = 0;
    size_t written = 0;
    for (const auto& v : vertices) {
      const int x = map_.X(v.East), y = map_.Y(v.North);
      if (written == 0) {
        d += 'M';
        AppendInt(d, x);
        d += ' ';
        AppendInt(d, y);
        d += 'l';
      } else {
        if (x == lastX && y == lastY) continue;
        if (written % 100 == 0)
          d += kEol;  // keeps the lines of the document short
        else if (written > 1)
          d += ' ';
        AppendInt(d, x - lastX);
        d += ' ';
        AppendInt(d, y - lastY);
      }
      ++written;
      lastX = x;
      lastY = y;
    }
    if (written < 2) {
      d.clear();
      return;
    }
    if (closed) d += 'z';
  }

  void AppendPointsAndLabels(std::string& out, TPlanSketchStats& stats) {
    // Symbols: one path per kind, a spot drawn once per kind.
    std::array<std::string, kSymbolCount> paths;
    std::array<size_t, kSymbolCount> onLine{};
    std::unordered_set<uint64_t> drawn;
    struct TPlaced {
      int X, Y;
    };
    std::vector<TPlaced> placed(points_.size(), TPlaced{INT32_MIN, 0});
    for (size_t i = 0; i < points_.size(); ++i) {
      const TSurveyPoint& p = points_[i];
      if (!UsableCoordinate(p.North, p.East)) continue;
      const int x = map_.X(p.East), y = map_.Y(p.North);
      placed[i] = {x, y};
      const auto symbol = static_cast<size_t>(SymbolOf(p));
      usedSymbols_[symbol] = true;
      // Paper positions are within ±kMaxPaper, so the shifted cells fit 24 bits.
      const auto cellX = static_cast<uint64_t>((x + static_cast<int>(kMaxPaper)) / kSymbolMergeCell);
      const auto cellY = static_cast<uint64_t>((y + static_cast<int>(kMaxPaper)) / kSymbolMergeCell);
      const uint64_t key = (static_cast<uint64_t>(symbol) << 48) | (cellX << 24) | cellY;
      if (!drawn.insert(key).second) continue;
      room_.AddSymbol(x, y);
      std::string& path = paths[symbol];
      if (onLine[symbol] == 40) {  // keeps the lines of the document short
        path += kEol;
        onLine[symbol] = 0;
      }
      AppendSymbolPath(path, static_cast<TSymbol>(symbol), x, y);
      ++onLine[symbol];
      ++stats.SymbolsWritten;
    }

    // Names of the GIS polygons first: they name an area, not a spot.
    std::string labels;
    for (const TGisPolygonRow& polygon : drawing_.Polygons) {
      if (!DrawablePolygon(polygon) || TrimView(polygon.Name).empty()) continue;
      double sumE = 0, sumN = 0;
      for (const TPolygonVertex& v : polygon.Vertices) {
        sumE += v.East;
        sumN += v.North;
      }
      const double count = static_cast<double>(polygon.Vertices.size());
      const int x = map_.X(sumE / count), y = map_.Y(sumN / count);
      bool cut = false;
      const std::string_view name = ShortenedView(TrimView(polygon.Name), kMaxLabelChars, cut);
      const int w = TextWidth(name, kLabelFont) + (cut ? kLabelFont : 0);
      const int x0 = x - w / 2, y0 = y - 15, x1 = x + w / 2, y1 = y + 5;
      if (!room_.TryTake(x0, y0, x1, y1)) continue;
      labels += R"(<text x=")";
      AppendInt(labels, x);
      labels += R"(" y=")";
      AppendInt(labels, y);
      labels += R"(" text-anchor="middle" fill="#9a5200" font-style="italic">)";
      AppendShortXmlText(labels, TrimView(polygon.Name), kMaxLabelChars);
      labels += "</text>";
      labels += kEol;
    }

    // Point names beside their symbols, where there is room.
    for (size_t i = 0; i < points_.size(); ++i) {
      const TPlaced at = placed[i];
      if (at.X == INT32_MIN) continue;
      const std::string_view fullName = TrimView(points_[i].PName);
      if (fullName.empty()) continue;
      bool cut = false;
      const std::string_view name = ShortenedView(fullName, kMaxLabelChars, cut);
      const int w = TextWidth(name, kLabelFont) + (cut ? kLabelFont : 0);
      const std::optional<TLabelPlace> place = PlacePointLabel(room_, at.X, at.Y, w);
      if (!place) continue;
      labels += R"(<text x=")";
      AppendInt(labels, place->X);
      labels += R"(" y=")";
      AppendInt(labels, place->Baseline);
      labels += place->Left ? R"(" text-anchor="end">)" : R"(">)";
      AppendShortXmlText(labels, fullName, kMaxLabelChars);
      labels += "</text>";
      labels += kEol;
      ++stats.LabelsWritten;
    }

    for (size_t s = 0; s < kSymbolCount; ++s) {
      if (paths[s].empty()) continue;
      out += "<path ";
      out += kSymbolStyles[s].Attributes;
      out += R"( d=")";
      out += paths[s];
      out += R"("/>)";
      out += kEol;
    }
    // Texts and names come last, over the lines and symbols, each with a
    // white halo that keeps it readable where it crosses them.
    if (!entityTexts_.empty()) {
      out += R"(<g stroke="#fff" stroke-width="3" stroke-linejoin="round" paint-order="stroke">)";
      out += kEol;
      out += entityTexts_;
      out += "</g>";
      out += kEol;
    }
    if (!labels.empty()) {
      out += R"(<g font-size=")";
      AppendInt(out, kLabelFont);
      out += R"(" fill="#000" stroke="#fff" stroke-width="4" stroke-linejoin="round" paint-order="stroke">)";
      out += kEol;
      out += labels;
      out += "</g>";
      out += kEol;
    }
  }

  void AppendNorthArrow(std::string& out, int x) const {
    const auto point = [&](int px, int py) {
      AppendInt(out, px);
      out += ' ';
      AppendInt(out, py);
    };
    out += R"(<g stroke="#000" stroke-width="2" stroke-linejoin="round"><path fill="#000" d="M)";
    point(x, 60);
    out += 'L';
    point(x + 26, 200);
    out += 'L';
    point(x, 168);
    out += R"(z"/><path fill="#fff" d="M)";
    point(x, 60);
    out += 'L';
    point(x - 26, 200);
    out += 'L';
    point(x, 168);
    out += R"(z"/></g>)";
    out += kEol;
    out += R"(<text x=")";
    AppendInt(out, x);
    out += R"(" y="50" font-size="26" font-weight="bold" text-anchor="middle">É</text>)";
    out += kEol;
  }

  // Under the map: the scale bar and the scale, the legend, the grid note and
  // what could not be drawn.
  void AppendFooter(std::string& out, const TPlanSketchStats& stats, bool empty) const {
    const int top = mapHeight_;
    out += R"(<g font-size=")";
    AppendInt(out, kSmallFont);
    out += R"(" fill="#000">)";
    out += kEol;
    int legendX = 700;
    if (!empty) {
      const double barMetres = NiceDown(450.0 / map_.K);
      const int bar = ToPaper(barMetres * map_.K);
      const int x0 = 20, y0 = top + 22;
      for (int s = 0; s < 4; ++s) {
        out += R"(<rect x=")";
        AppendInt(out, x0 + bar * s / 4);
        out += R"(" y=")";
        AppendInt(out, y0);
        out += R"(" width=")";
        AppendInt(out, bar * (s + 1) / 4 - bar * s / 4);
        out += R"(" height="14" stroke="#000" stroke-width="1.5" fill=")";
        out += s % 2 ? "#fff" : "#000";
        out += R"("/>)";
      }
      out += kEol;
      const auto barFigure = [&](int x, const std::string& text) {
        out += R"(<text x=")";
        AppendInt(out, x);
        out += R"(" y=")";
        AppendInt(out, y0 + 34);
        out += R"(" text-anchor="middle">)";
        out += text;
        out += "</text>";
      };
      barFigure(x0, "0");
      barFigure(x0 + bar, DistanceText(barMetres));
      out += kEol;
      out += R"(<text x=")";
      AppendInt(out, x0 + bar + 45);
      out += R"(" y=")";
      AppendInt(out, y0 + 14);
      out += R"(" font-size="24" font-weight="bold">M = 1:)";
      AppendInt(out, scale_);
      out += "</text>";
      out += kEol;
      out += R"(<text x=")";
      AppendInt(out, x0);
      out += R"(" y=")";
      AppendInt(out, top + 92);
      out += R"(">EOV, méterben: Y kelet, X észak. Rácsköz )";
      out += DistanceText(GridStep(map_));
      out += ".</text>";
      out += kEol;
      legendX = std::max(legendX, x0 + bar + 45 + TextWidth("M = 1:" + std::to_string(scale_), 24) + 40);
    }
    std::string notes;
    if (stats.PointsWithoutPlace > 0) {
      AppendInt(notes, static_cast<int64_t>(stats.PointsWithoutPlace));
      notes += " pont koordináta nélkül nem szerepel a vázlaton.";
    }
    if (entitiesCut_) {
      if (!notes.empty()) notes += ' ';
      notes += "A rajzelemek egy része nem fért a vázlatra.";
    }
    if (!notes.empty()) {
      out += R"(<text x="20" y=")";
      AppendInt(out, top + 120);
      out += R"(" fill="#a00">)";
      out += notes;
      out += "</text>";
      out += kEol;
    }
    AppendLegend(out, legendX, top, stats);
    out += "</g>";
    out += kEol;
  }

  void AppendLegend(std::string& out, int x0, int top, const TPlanSketchStats& stats) const {
    struct TEntry {
      int Symbol;  // 0..3 a point symbol, 4 polygon, 5 drawing entity
      std::string_view Text;
    };
    std::vector<TEntry> entries;
    for (size_t s = 0; s < kSymbolCount; ++s)
      if (usedSymbols_[s]) entries.push_back({static_cast<int>(s), kSymbolStyles[s].Legend});
    if (stats.PolygonsDrawn > 0) entries.push_back({4, "GIS poligon"});
    if (stats.EntitiesDrawn > 0) entries.push_back({5, "rajzelem"});
    int x = x0, row = 0;
    for (const TEntry& e : entries) {
      const int w = 26 + TextWidth(e.Text, kSmallFont) + 30;
      if (x + w > width_ - 10 && x > x0) {
        x = x0;
        ++row;
      }
      const int baseline = top + 36 + row * 30;
      const int cx = x + 10, cy = baseline - 6;
      if (e.Symbol < static_cast<int>(kSymbolCount)) {
        out += "<path ";
        out += kSymbolStyles[static_cast<size_t>(e.Symbol)].Attributes;
        out += R"( d=")";
        AppendSymbolPath(out, static_cast<TSymbol>(e.Symbol), cx, cy);
        out += R"("/>)";
      } else if (e.Symbol == 4) {
        out += R"(<rect x=")";
        AppendInt(out, cx - 9);
        out += R"(" y=")";
        AppendInt(out, cy - 7);
        out += R"(" width="18" height="14" fill="#ffa500" fill-opacity="0.15" stroke="#e07b00" stroke-width="3"/>)";
      } else {
        out += R"(<path stroke="#404040" stroke-width="2.5" d="M)";
        AppendInt(out, cx - 10);
        out += ' ';
        AppendInt(out, cy);
        out += R"(h20"/>)";
      }
      out += R"(<text x=")";
      AppendInt(out, x + 26);
      out += R"(" y=")";
      AppendInt(out, baseline);
      out += R"(">)";
      out += e.Text;
      out += "</text>";
      out += kEol;
      x += w;
    }
  }

  std::span<const TSurveyPoint> points_;
  const TPlanSketchDrawing& drawing_;
  const int width_, height_, mapHeight_;
  TOccupancy room_;
  TMapping map_;
  int64_t scale_ = 0;
  bool entitiesCut_ = false;
  size_t budget_ = kEntityBudget;  // vertices the database drawing may still use
  std::string entityTexts_;        // drawn with the names, after the symbols
  std::array<bool, kSymbolCount> usedSymbols_{};
};

}  // namespace

std::string BuildPlanSketchSvg(std::span<const TSurveyPoint> points, const TPlanSketchDrawing& drawing,
                               const TPlanSketchLayout& layout, TPlanSketchStats* stats) {
  TPlanSketchStats local;
  TPlanWriter writer(points, drawing, layout);
  return writer.Build(stats ? *stats : local);
}

}  // namespace velmaro
