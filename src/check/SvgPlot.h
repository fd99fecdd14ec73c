// The plot of `plovdek check --plot`: an SVG drawing with a group of panels
// for each title set, or for each VOB (title) of a title set whose VOB holds
// several, over the time of its packs (h:mm:ss from the first pack): the data rate per second
// against the 10.08 Mbit/s limit, and each decoder buffer's fullness against its size with its
// underflows and overflows marked; every panel has its value axis from zero and lines where the
// chapters and titles begin. A long title is drawn as the lowest and highest value of each pixel
// column, so the drawing stays the same size whatever the title's length and no peak falls between
// two points.
#pragma once

#include <span>
#include <string>

#include "check/TitlePlot.h"

namespace plovdek {

class CSvgPlot {
 public:
  // Raises CFileException when the file cannot be written.
  static void Write(const std::string& path, std::span<const TitlePlot> plots);
  static std::string Render(std::span<const TitlePlot> plots);

  // The drawing's layout, in pixels.
  static constexpr int kWidth = 1000;
  static constexpr int kLeft = 80;  // value labels
  static constexpr int kRight = 30;
  static constexpr int kColumns = kWidth - kLeft - kRight;  // one per time step

 private:
  struct Frame;
  struct LegendItem;
  void TitleSet(const TitlePlot& plot);
  void Heading(const TitlePlot& plot);
  void RatePanel(const TitlePlot& plot);
  void BufferPanel(const TitlePlot& plot, const PlotBuffer& buffer);
  // Places the next panel below the last and opens its group; EndPanel
  // draws its frame and closes it.
  Frame NextFrame(const TitlePlot& plot, double peak, double limit);
  void PanelName(const Frame& f, const std::string& name, std::span<const LegendItem> legend);
  void Grid(const Frame& f);
  void Limit(const Frame& f, double limit, const std::string& label);
  void EndPanel(const Frame& f);
  void Chapters(const Frame& f, const TitlePlot& plot);
  void Band(const Frame& f, const CMinMaxSeries& series, const char* color);
  void Marks(const Frame& f, const CMinMaxSeries& series, const char* color);

  std::string out_;
  double y_ = 0;  // where the next piece goes
};

}  // namespace plovdek
