#include "check/SvgPlot.h"

#include <algorithm>
#include <cmath>

#include "check/SvgDrawing.h"
#include "platform/File.h"

namespace plovdek {

using svg::Format;

namespace {

constexpr int kPanelHeight = 130;
constexpr int kAbovePanel = 24;    // the panel's name and legend
constexpr int kBelowPanel = 30;    // the time labels
constexpr int kGroupHeading = 44;  // the title set's line and the chapter numbers
constexpr int kGroupGap = 26;
constexpr int kCaption = 34;
constexpr int kTimeSteps = 10;  // at most, along a panel
constexpr int kValueSteps = 5;  // at most, up a panel
constexpr double kHeadroom = 1.08;
constexpr double kMbit = 1e6 / 8;  // bytes per second in a Mbit/s
constexpr double kKiB = 1024;
constexpr double kMuxRateUnit = 50;  // bytes per second that program_mux_rate counts
constexpr double kMuxLimit = ps::kProgramMuxRate * kMuxRateUnit;  // bytes per second
constexpr int kChapterLabelGap = 4;
constexpr int kMarkWidth = 9;            // of an underflow's or overflow's triangle
constexpr int kMarkDepth = 14;           // of its line
constexpr double kLabelCharWidth = 6.2;  // of the 11 px text, for spacing labels

constexpr const char* kAllStreams = "#62b0e8";
constexpr const char* kVideo = "#1f4e9a";
constexpr const char* kFullness = "#2a5ca8";
constexpr const char* kLimit = "#c62828";
constexpr const char* kUnderflow = "#c62828";
constexpr const char* kOverflow = "#e67e00";
constexpr const char* kChapter = "#777777";
constexpr const char* kGridLine = "#e6e6e6";

double Seconds(int64_t ticks) {
  return static_cast<double>(ticks) / ps::kSystemClockFrequency;
}

double XOf(const TitlePlot& plot, int64_t t) {
  return CSvgPlot::kLeft + CSvgPlot::kColumns * static_cast<double>(t - plot.start) /
                               static_cast<double>(std::max<int64_t>(plot.end - plot.start, 1));
}

std::string Count(uint64_t n, const char* what) {
  return Format("%llu %s%s", static_cast<unsigned long long>(n), what, n == 1 ? "" : "s");
}

}  // namespace

struct CSvgPlot::Frame {
  double top = 0;
  int64_t start = 0, end = 0;
  double ceiling = 1;  // the value at the top edge, in display units
  double step = 1;     // between value lines
  double unit = 1;     // series values per display unit
  double Y(double v) const { return top + kPanelHeight * (1 - v / unit / ceiling); }
  double Bottom() const { return top + kPanelHeight; }
};

struct CSvgPlot::LegendItem {
  enum Shape { kBand, kDash, kTriangle } shape;
  const char* color;
  std::string text;
};

std::string CSvgPlot::Render(std::span<const TitlePlot> plots) {
  CSvgPlot p;
  p.y_ = kCaption;
  for (const TitlePlot& plot : plots) p.TitleSet(plot);
  std::string head = Format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%.0f\" "
      "font-family=\"sans-serif\" font-size=\"13\">\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      kWidth, p.y_ + 10);
  head += Format("<text x=\"%d\" y=\"22\" font-size=\"15\" font-weight=\"bold\">", kLeft);
  head += plots.empty() ? "No title VOB could be read: nothing to draw"
                        : "Data rate and decoder buffers of each title set, over the time "
                          "from its first pack (h:mm:ss)";
  head += "</text>\n";
  return head + p.out_ + "</svg>\n";
}

void CSvgPlot::Write(const std::string& path, std::span<const TitlePlot> plots) {
  const std::string svg = Render(plots);
  // A file of the name is replaced, never written through; a device or a
  // FIFO (/dev/stdout, say) is written to.
  FileStatus status;
  const bool special = GetFileStatus(path, &status) && !status.isRegular && !status.isDirectory;
  CFile f(path, FileRole::kOutput,
          special ? CFile::modeWrite : CFile::modeWrite | CFile::modeCreate);
  f.Write(svg.data(), svg.size());
  f.Close();
}

void CSvgPlot::TitleSet(const TitlePlot& plot) {
  out_ += Format("<g id=\"title-set-%d\">\n", plot.titleSet);
  Heading(plot);
  RatePanel(plot);
  for (const PlotBuffer& b : plot.buffers) BufferPanel(plot, b);
  out_ += "</g>\n";
  y_ += kGroupGap;
}

void CSvgPlot::Heading(const TitlePlot& plot) {
  const double seconds = Seconds(plot.end - plot.start);
  const std::string set = plot.vob.empty()
                              ? Format("Title set %d", plot.titleSet)
                              : Format("Title set %d, %s", plot.titleSet, plot.vob.c_str());
  std::string line = Format("%s: %s, %s", set.c_str(), plot.file.c_str(),
                            svg::TimeLabel(seconds, seconds < 60 ? 0.1 : 1).c_str());
  if (plot.titles > 0 && plot.vob.empty())
    line += ", " + Count(static_cast<uint64_t>(plot.titles), "title");
  line += ", " + Count(plot.chapters.size(), "chapter");
  out_ += Format("<line x1=\"0\" y1=\"%.0f\" x2=\"%d\" y2=\"%.0f\" stroke=\"#cccccc\"/>\n", y_,
                 kWidth, y_);
  out_ +=
      Format("<text x=\"%d\" y=\"%.0f\" font-size=\"14\" font-weight=\"bold\">", kLeft, y_ + 20) +
      svg::Escape(line) + "</text>\n";
  const double row = y_ + kGroupHeading - 6;
  out_ += Format(
      "<text x=\"%d\" y=\"%.0f\" font-size=\"11\" text-anchor=\"end\" fill=\"%s\">"
      "chapters</text>\n",
      kLeft - 6, row, kChapter);
  double free = 0;  // where the next label may begin
  for (const PlotChapter& c : plot.chapters) {
    const std::string label =
        c.chapter == 1 && plot.titles > 1 ? Format("title %d", c.title) : Format("%d", c.chapter);
    const double x = XOf(plot, c.time);
    if (x < free || x > kLeft + kColumns) continue;
    out_ += Format("<text x=\"%.1f\" y=\"%.0f\" font-size=\"11\" fill=\"%s\">%s</text>\n", x + 2,
                   row, kChapter, label.c_str());
    free = x + 2 + kLabelCharWidth * static_cast<double>(label.size()) + kChapterLabelGap;
  }
  y_ += kGroupHeading;
}

CSvgPlot::Frame CSvgPlot::NextFrame(const TitlePlot& plot, double peak, double limit) {
  Frame f;
  f.top = y_ + kAbovePanel;
  f.start = plot.start;
  f.end = std::max(plot.end, plot.start + 1);
  const double top = std::max(peak, limit) * kHeadroom;
  f.step = svg::ValueStep(top, kValueSteps);
  f.ceiling = std::max(std::ceil(top / f.step - 1e-9), 1.0) * f.step;
  y_ = f.Bottom() + kBelowPanel;
  out_ += "<g class=\"panel\">\n";
  return f;
}

void CSvgPlot::RatePanel(const TitlePlot& plot) {
  const double peak = plot.muxRate.peak() / kMbit;
  Frame f = NextFrame(plot, peak, kMuxLimit / kMbit);
  f.unit = kMbit;
  const LegendItem legend[] = {{LegendItem::kBand, kAllStreams, "all streams"},
                               {LegendItem::kBand, kVideo, "video"},
                               {LegendItem::kDash, kLimit, "limit"}};
  PanelName(f, Format("data rate (Mbit/s), per second: peak %.2f", peak), legend);
  Grid(f);
  Limit(f, kMuxLimit, Format("%.2f", kMuxLimit / kMbit));  // a rate at the limit covers it
  Band(f, plot.muxRate, kAllStreams);
  Band(f, plot.videoRate, kVideo);
  Chapters(f, plot);
  EndPanel(f);
}

void CSvgPlot::BufferPanel(const TitlePlot& plot, const PlotBuffer& b) {
  const double peak = b.fullness.peak() / kKiB;
  const double size = static_cast<double>(b.size) / kKiB;
  Frame f = NextFrame(plot, peak, size);
  f.unit = kKiB;
  std::string name = Format("%s (KiB): peak %.1f of %.1f", b.label.c_str(), peak, size);
  std::vector<LegendItem> legend = {{LegendItem::kBand, kFullness, "fullness"},
                                    {LegendItem::kDash, kLimit, "size"}};
  if (b.underflowCount) {
    name += "; " + Count(b.underflowCount, "underflow");
    legend.push_back({LegendItem::kTriangle, kUnderflow, "underflow"});
  }
  if (b.overflowCount) {
    name += "; " + Count(b.overflowCount, "overflow");
    legend.push_back({LegendItem::kTriangle, kOverflow, "overflow"});
  }
  PanelName(f, name, legend);
  Grid(f);
  Limit(f, static_cast<double>(b.size), Format("%.1f", size));
  Band(f, b.fullness, kFullness);
  Chapters(f, plot);
  Marks(f, b.overflows, kOverflow);
  Marks(f, b.underflows, kUnderflow);
  EndPanel(f);
}

void CSvgPlot::PanelName(const Frame& f, const std::string& name,
                         std::span<const LegendItem> legend) {
  const double y = f.top - 8;
  out_ += Format("<text x=\"%d\" y=\"%.0f\">", kLeft, y) + svg::Escape(name) + "</text>\n";
  double x = kLeft + kColumns;
  for (size_t i = legend.size(); i-- > 0;) {
    const LegendItem& item = legend[i];
    x -= kLabelCharWidth * static_cast<double>(item.text.size());
    out_ += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"11\">", x, y) + svg::Escape(item.text) +
            "</text>\n";
    x -= 16;
    if (item.shape == LegendItem::kBand)
      out_ += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"12\" height=\"9\" fill=\"%s\"/>\n", x,
                     y - 9, item.color);
    else if (item.shape == LegendItem::kDash)
      out_ += Format(
          "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" "
          "stroke-dasharray=\"4,2\"/>\n",
          x, y - 4, x + 12, y - 4, item.color);
    else
      out_ += Format("<path d=\"M%.0f %.0fh10l-5 8z\" fill=\"%s\"/>\n", x + 1, y - 9, item.color);
    x -= 14;
  }
}

void CSvgPlot::Grid(const Frame& f) {
  std::string lines;
  for (int k = 0; k * f.step <= f.ceiling + 1e-9; ++k) {
    const double v = k * f.step;
    const double y = f.Y(v * f.unit);
    if (k > 0) lines += Format("M%d %.1fh%d", kLeft, y, kColumns);
    out_ += Format(
        "<text class=\"value\" x=\"%d\" y=\"%.1f\" font-size=\"11\" "
        "text-anchor=\"end\">%s</text>\n",
        kLeft - 6, y + 4, svg::ValueLabel(v, f.step).c_str());
  }
  out_ += "<path d=\"" + lines + Format("\" stroke=\"%s\"/>\n", kGridLine);
  out_ += Format(
      "<line class=\"zero\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" "
      "stroke=\"#333333\"/>\n",
      kLeft, f.Bottom(), kLeft + kColumns, f.Bottom());
  const double seconds = Seconds(f.end - f.start);
  const double step = svg::TimeStep(seconds, kTimeSteps);
  std::string ticks;
  for (int k = 0; k * step <= seconds + 1e-9; ++k) {
    const double x = kLeft + kColumns * (k * step) / seconds;
    ticks += Format("M%.1f %.1fv5", x, f.Bottom());
    const char* anchor = x > kLeft + kColumns - 25 ? "end" : k == 0 ? "start" : "middle";
    out_ += Format(
        "<text class=\"time\" x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
        "text-anchor=\"%s\">%s</text>\n",
        x, f.Bottom() + 17, anchor, svg::TimeLabel(k * step, step).c_str());
  }
  out_ += "<path d=\"" + ticks + "\" stroke=\"#333333\"/>\n";
}

void CSvgPlot::Limit(const Frame& f, double limit, const std::string& label) {
  const double y = f.Y(limit);
  out_ += Format(
      "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\" "
      "stroke-dasharray=\"6,4\"/>\n",
      kLeft, y, kLeft + kColumns, y, kLimit);
  out_ += Format(
      "<text x=\"%d\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\" fill=\"%s\">%s"
      "</text>\n",
      kLeft + kColumns - 4, y - 4, kLimit, label.c_str());
}

void CSvgPlot::EndPanel(const Frame& f) {
  out_ += Format(
      "<rect class=\"frame\" x=\"%d\" y=\"%.1f\" width=\"%d\" height=\"%d\" fill=\"none\" "
      "stroke=\"#999999\"/>\n</g>\n",
      kLeft, f.top, kColumns, kPanelHeight);
}

void CSvgPlot::Chapters(const Frame& f, const TitlePlot& plot) {
  // A title's first chapter as a solid line, the others dashed.
  std::string titles, chapters;
  for (const PlotChapter& c : plot.chapters) {
    const double x = XOf(plot, c.time);
    if (x >= kLeft && x <= kLeft + kColumns)
      (c.chapter == 1 ? titles : chapters) += Format("M%.1f %.1fv%d", x, f.top, kPanelHeight);
  }
  if (!chapters.empty())
    out_ += "<path class=\"chapters\" d=\"" + chapters +
            Format("\" stroke=\"%s\" stroke-dasharray=\"3,3\"/>\n", kChapter);
  if (!titles.empty())
    out_ += "<path class=\"titles\" d=\"" + titles + Format("\" stroke=\"%s\"/>\n", kChapter);
}

void CSvgPlot::Band(const Frame& f, const CMinMaxSeries& series, const char* color) {
  const auto columns = svg::Columns(series, f.start, f.end, kColumns);
  for (size_t c = 0; c < columns.size();) {
    if (!columns[c].any) {
      ++c;
      continue;
    }
    size_t end = c;
    while (end < columns.size() && columns[end].any) ++end;
    std::string points;
    for (size_t k = c; k < end; ++k)
      points += Format("%.1f,%.1f ", kLeft + k + 0.5, f.Y(columns[k].high));
    for (size_t k = end; k-- > c;)
      points += Format("%.1f,%.1f ", kLeft + k + 0.5, f.Y(columns[k].low));
    points.pop_back();
    out_ += Format(
                "<polygon class=\"band\" fill=\"%s\" stroke=\"%s\" stroke-linejoin=\"round\" "
                "points=\"",
                color, color) +
            points + "\"/>\n";
    c = end;
  }
}

void CSvgPlot::Marks(const Frame& f, const CMinMaxSeries& series, const char* color) {
  const auto columns = svg::MarkedColumns(series, f.start, f.end, kColumns);
  if (columns.empty()) return;
  // A short line under the top edge in each column with an event, and a
  // triangle wherever there is room for one.
  std::string lines, triangles;
  int free = -kMarkWidth;  // the first column the next triangle may take
  for (int c : columns) {
    lines += Format("M%.1f %.1fv%d", kLeft + c + 0.5, f.top, kMarkDepth);
    if (c < free) continue;
    triangles += Format("M%.1f %.1fh%dl%.1f 8z", kLeft + c + 0.5 - kMarkWidth / 2.0, f.top,
                        kMarkWidth, -kMarkWidth / 2.0);
    free = c + kMarkWidth;
  }
  out_ += "<path d=\"" + lines + Format("\" stroke=\"%s\"/>\n", color);
  out_ += "<path class=\"marks\" d=\"" + triangles + Format("\" fill=\"%s\"/>\n", color);
}

}  // namespace plovdek
