// The printed page drawn as a vector PDF with cairo and pango from the same PaperValues as the HTML
// page (client/output/ui/paper_render.cpp). Sizes, gaps and colours follow paper.css in CSS px; the
// page is drawn in px and scaled so that 794 px make 210 mm (302 px make 80 mm on the till slip).
//
// Layout runs first into a list of drawing operations, because the page size must be known before
// cairo draws anything on it (one page as tall as the content, the foot pushed to the bottom).
#include "client/output/pdf.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <stdexcept>
#include <utility>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "client/core/text.hpp"

extern "C" {
// Each begin/end pair bounds a block of bytes linked into the binary; `end - begin` gives its
// size, as fontConfig(), agtEmblem() and decodePng() use it.
extern const unsigned char nimbora_pdf_plex_400[], nimbora_pdf_plex_400_end[];
extern const unsigned char nimbora_pdf_plex_500[], nimbora_pdf_plex_500_end[];
extern const unsigned char nimbora_pdf_plex_600[], nimbora_pdf_plex_600_end[];
extern const unsigned char nimbora_pdf_agt_emblem[], nimbora_pdf_agt_emblem_end[];
}

namespace nimbora::output {

namespace {

// Every font description names this family, and fontconfig matches it against the fonts that
// fontConfig() registers. Characters the family lacks fall back to the system fonts that
// FcInitLoadConfigAndFonts loaded.
constexpr const char* kFamily = "IBM Plex Sans";
constexpr double kPtPerMm = 72.0 / 25.4;

// ---- Fonts ----

// fontconfig and HarfBuzz read fonts from files: the linked-in fonts become anonymous in-memory
// files, reachable by path for the life of the process. The system's fonts stay behind them for
// characters outside the page font's Latin set, as in the browser.
FcConfig* fontConfig() {
  // A function-local static runs the lambda once, on the first call, and C++ makes that first run
  // thread-safe. If the lambda throws, the static stays uninitialised and the next call tries
  // again.
  static FcConfig* config = [] {
    // Loading the system configuration first keeps the installed fonts available for fallback
    // behind the registered ones.
    FcConfig* c = FcInitLoadConfigAndFonts();
    const std::pair<const unsigned char*, const unsigned char*> fonts[] = {
        {nimbora_pdf_plex_400, nimbora_pdf_plex_400_end},
        {nimbora_pdf_plex_500, nimbora_pdf_plex_500_end},
        {nimbora_pdf_plex_600, nimbora_pdf_plex_600_end}};
    // One memory file per weight (400, 500, 600); fontconfig reads the weight from each file, so
    // the three register as faces of one family.
    for (const auto& [begin, end] : fonts) {
      // MFD_CLOEXEC keeps the descriptor out of exec'd children. The descriptor is never closed,
      // which keeps the /proc path below valid for the rest of the process.
      const int fd = memfd_create("nimbora-plex", MFD_CLOEXEC);
      if (fd < 0) throw std::runtime_error("PDF: memfd_create failed");
      const auto size = static_cast<std::size_t>(end - begin);
      // write() may accept fewer bytes than asked, so the loop resumes at `done`. A zero or
      // negative return ends the whole configuration with an exception, which also leaves the
      // static unset.
      for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, begin + done, size - done);
        if (n <= 0) throw std::runtime_error("PDF: cannot write the font");
        done += static_cast<std::size_t>(n);
      }
      // /proc/self/fd/N lets fontconfig open the in-memory file by name, like any file on disk.
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
    // The returned configuration is never destroyed; fontMap() attaches it to the single
    // process-wide font map.
    return c;
  }();
  return config;
}

// One font map for the process; pango's font maps are not meant for concurrent use, so one
// rendering at a time holds it (a page takes a few milliseconds).
std::mutex& renderMutex() {
  // The same mutex for every caller; renderPdf() holds it for a whole render, including the Pen's
  // lifetime.
  static std::mutex m;
  return m;
}

// The font map is created once, on first use under renderMutex(), and lives for the rest of the
// process. Each Pen makes a new context from it.
PangoFontMap* fontMap() {
  static PangoFontMap* map = [] {
    // A FreeType-backed map is a fontconfig map underneath, which the PANGO_FC_FONT_MAP cast on
    // the next lines requires.
    PangoFontMap* fm = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fm) throw std::runtime_error("PDF: no FreeType font map");
    // The configuration is attached before any context exists, so every layout resolves the family
    // against the registered fonts.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fm), fontConfig());
    return fm;
  }();
  return map;
}

// Deleter for smart pointers to GObject types (layouts, contexts): destroying the pointer drops
// exactly one reference.
struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// ---- Colours ----

struct Rgb {
  // Channels run from 0 to 1 as cairo takes them; a default Rgb, which is also what a bad hex
  // string gives, is black.
  double r = 0, g = 0, b = 0;
};

// Takes "#rrggbb" or "#rgb", with or without the '#'. A three-digit value is doubled digit by
// digit, so "#abc" is read as "aabbcc" before it is parsed.
Rgb rgb(std::string_view hex) {
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  if (hex.size() == 3) {
    const std::string full{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    return rgb(full);
  }
  // A wrong length or any non-hex character yields black. Checking first means strtol below always
  // sees two valid hex digits.
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return {};
  // Each two-digit pair becomes 0–255 and is divided by 255; for example "1a" is 26, which gives
  // about 0.102.
  auto part = [&](std::size_t i) { return std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16) / 255.0; };
  return {part(0), part(2), part(4)};
}

// `top` at `opacity` over `under`: what CSS opacity gives on a solid background.
Rgb over(Rgb top, Rgb under, double opacity) {
  // Per channel: top × opacity + under × (1 − opacity). With opacity 0.82, a top channel of 1.0
  // over 0.2 gives 0.82 + 0.036 = 0.856.
  return {top.r * opacity + under.r * (1 - opacity), top.g * opacity + under.g * (1 - opacity),
          top.b * opacity + under.b * (1 - opacity)};
}

// Fixed page colours, parsed once when the program starts; the brand colours come per document
// through Palette.
const Rgb kPaper = rgb("#ffffff");
const Rgb kInk = rgb("#1a1f26");
const Rgb kMuted = rgb("#5d6672");
const Rgb kRule = rgb("#d7dce2");
const Rgb kMutedLight = rgb("#c3cad3");
const Rgb kFlag = rgb("#9a3412");

// ---- Text ----

struct Font {
  // In CSS px, like every length in the layout; the page is scaled to points only in renderPdf().
  double size = 11;
  // A CSS weight number (400, 500 or 600 here), cast directly to PangoWeight, whose values use the
  // same scale.
  int weight = 400;
  // layOut() turns this into px by multiplying by the size: 0.08 em at 8.4 px is about 0.67 px
  // between letters.
  double tracking = 0;  // em
  // Turns on the OpenType "tnum" feature, so figures share one width and line up in columns.
  bool tabular = false;
  // The line box is size × lineHeight; 11 px at 1.45 gives a 15.95 px line.
  double lineHeight = 1.45;  // of the size
};

// A laid-out paragraph: lines placed as CSS places them (line box = lineHeight × size, the glyphs
// centred in it by half-leading).
struct Text {
  // Shared so that cached Texts and the Ops that copy them all point at one PangoLayout, which is
  // freed with the last copy.
  std::shared_ptr<PangoLayout> layout;
  double width = 0;   // the widest line
  double height = 0;  // lines × line box
  double lineBox = 0;
  double baseline = 0;  // from a line box's top
  // Non-zero only for a single line that fits its wrap width and is centred or right-aligned;
  // drawText() adds it to x.
  double offset = 0;    // a single line's place within the width it was aligned in
};

// Ascent and descent per em of the page font (what the browser takes from the same font file).
struct EmMetrics {
  // Only the starting values; the Pen constructor overwrites them with the metrics measured from
  // the loaded font.
  double ascent = 1.025, descent = 0.275;
};

// Lays out text and caches the results for one render. It owns a pango context, the font
// descriptions it creates, and the cache keyed by text and style. PageLayout measures and places
// through it, and the Ops keep the layouts alive until drawing ends.
class Pen {
 public:
  // Built in renderPdf() while renderMutex() is held, because the context comes from the shared
  // font map.
  Pen() : context_(pango_font_map_create_context(fontMap())) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics and outlines keep advances fractional and proportional to the size, so
    // widths measured here hold when the page is scaled to points.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
    // Fractional glyph positions, so a line measures the same width that drawText() later lays
    // down.
    pango_context_set_round_glyph_positions(context_.get(), FALSE);
    // The language steers pango's shaping and line-break rules for the Portuguese text.
    pango_context_set_language(context_.get(), pango_language_from_string("pt"));
    // Measured at 100 px and divided by 100, which gives per-em values with less rounding in pango
    // units than a small size would.
    PangoFontDescription* d = description({.size = 100});
    PangoFontMetrics* m = pango_context_get_metrics(context_.get(), d, nullptr);
    // Pango units divided by PANGO_SCALE give px; dividing again by 100 gives em. For example, an
    // ascent of 102.5 px at size 100 becomes 1.025.
    em_.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE) / 100.0;
    em_.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE) / 100.0;
    pango_font_metrics_unref(m);
  }
  // Descriptions are raw pointers owned here. The layouts are freed through their shared_ptrs,
  // some of them only when the Ops holding them go.
  ~Pen() {
    for (auto& [key, d] : descriptions_) pango_font_description_free(d);
  }
  // Copying is deleted because two copies would free the same descriptions twice.
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

  // wrap < 0: one line, as wide as it needs. Otherwise lines break within `wrap` (at words, and
  // inside a word only when it does not fit, like overflow-wrap: anywhere) and `align` places them.
  Text text(std::string_view s, const Font& f, double wrap = -1, PangoAlignment align = PANGO_ALIGN_LEFT) {
    // Widths are measured before the same texts are drawn: lay each out once.
    std::string key;
    // The key is the raw bytes of seven doubles followed by the text, so the same text in another
    // size, weight, wrap or alignment gets its own entry.
    key.reserve(s.size() + 48);
    // The weight, tabular flag and alignment are stored as doubles so that all seven parts have
    // the same fixed width and cannot run into the text bytes.
    for (const double x : {f.size, double(f.weight), f.tracking, f.tabular ? 1.0 : 0.0, f.lineHeight, wrap, double(align)}) {
      key.append(reinterpret_cast<const char*>(&x), sizeof x);
    }
    key.append(s);
    // A hit returns a copy of the Text whose layout is the same shared object, so measuring a text
    // and later drawing it costs one layout.
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    // On a miss the text is laid out and stored under the key, and the stored copy is returned.
    return cache_.emplace(std::move(key), layOut(s, f, wrap, align)).first->second;
  }

 private:
  // Builds the PangoLayout and fills in the box measures that drawText() and PageLayout rely on.
  // Only texts with a wrap width can take more than one line, besides text containing '\n'.
  Text layOut(std::string_view s, const Font& f, double wrap, PangoAlignment align) {
    PangoLayout* raw = pango_layout_new(context_.get());
    // pango_layout_new hands over one reference, which the shared_ptr releases through
    // GObjectUnref.
    std::shared_ptr<PangoLayout> layout(raw, GObjectUnref{});
    // The description depends only on size and weight; tracking and tabular figures are added
    // below as attributes.
    pango_layout_set_font_description(raw, description(f));
    if (f.tracking != 0 || f.tabular) {
      PangoAttrList* attrs = pango_attr_list_new();
      if (f.tracking != 0)
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(f.tracking * f.size * PANGO_SCALE)));
      if (f.tabular) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
      // The layout takes its own reference to the list, so dropping ours here leaves the
      // attributes in place.
      pango_layout_set_attributes(raw, attrs);
      pango_attr_list_unref(attrs);
    }
    // The explicit length means the string_view need not be null-terminated.
    pango_layout_set_text(raw, s.data(), static_cast<int>(s.size()));
    Text t;
    if (wrap >= 0) {
      // Text that fits stays one line, placed by hand (pango would break letter-spaced text
      // that fits exactly); only longer text is broken by pango, which then aligns each line.
      PangoRectangle whole;
      // Logical extents of the text as a single unbroken line, before any width is set.
      pango_layout_get_extents(raw, nullptr, &whole);
      const double natural = whole.width / double(PANGO_SCALE);
      // A 0.01 px tolerance treats a text that measures a hair over the limit as fitting. Any '\n'
      // sends the text to pango, which breaks there.
      if (natural <= wrap + 0.01 && s.find('\n') == std::string_view::npos) {
        const double room = wrap - natural;
        // Alignment by hand: with wrap 100 and a natural width of 60, right gives an offset of 40,
        // centre 20 and left 0.
        t.offset = align == PANGO_ALIGN_RIGHT ? room : align == PANGO_ALIGN_CENTER ? room / 2 : 0;
      } else {
        // From here pango breaks and aligns the lines, and offset stays 0.
        pango_layout_set_width(raw, static_cast<int>(wrap * PANGO_SCALE));
        // Breaks at word boundaries and splits a word only when it alone is wider than the width.
        pango_layout_set_wrap(raw, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(raw, align);
      }
    }
    t.layout = std::move(layout);
    PangoRectangle logical;
    int lines = 0;
    double widest = 0;
    // Walks every line to count them and find the widest. A layout has at least one line even for
    // empty text, so the do-while body always runs.
    PangoLayoutIter* it = pango_layout_get_iter(raw);
    do {
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      // Each line's logical width; for wrapped text this is the text itself, not the full wrap
      // width.
      widest = std::max(widest, logical.width / double(PANGO_SCALE));
      ++lines;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    t.width = widest;
    // Every line gets the same CSS line box, whatever the glyphs on it measure.
    t.lineBox = f.size * f.lineHeight;
    // For example, three lines at 10.5 px × 1.45 give 3 × 15.225 = 45.675 px.
    t.height = lines * t.lineBox;
    // Half-leading plus ascent. At 10 px with line height 1.45, ascent 1.025 and descent 0.275,
    // the box is 14.5, the glyphs 13, half the leading 0.75, so the baseline is 0.75 + 10.25 = 11
    // px below the box top.
    t.baseline = (t.lineBox - (em_.ascent + em_.descent) * f.size) / 2 + em_.ascent * f.size;
    return t;
  }

  // Descriptions are cached by size in hundredths of a px plus weight, so 10.5 px at 600 is key
  // (1050, 600), and sizes closer than 0.005 px share one.
  PangoFontDescription* description(const Font& f) {
    const auto key = std::make_pair(static_cast<int>(std::lround(f.size * 100)), f.weight);
    auto found = descriptions_.find(key);
    if (found != descriptions_.end()) return found->second;
    PangoFontDescription* d = pango_font_description_new();
    // The static variant keeps the pointer without copying, which suits a string literal.
    pango_font_description_set_family_static(d, kFamily);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(f.weight));
    // An absolute size is in device units, here cairo's px user space, not in points.
    pango_font_description_set_absolute_size(d, f.size * PANGO_SCALE);
    descriptions_.emplace(key, d);
    return d;
  }

  std::unique_ptr<PangoContext, GObjectUnref> context_;
  // Owned descriptions, freed in the destructor.
  std::map<std::pair<int, int>, PangoFontDescription*> descriptions_;
  // Keyed as built in text(); it grows for the whole render and is discarded with the Pen.
  std::unordered_map<std::string, Text> cache_;
  // The per-em ascent and descent that layOut() uses to place baselines.
  EmMetrics em_;
};

// ---- Drawing operations ----

struct Op {
  // Selects the branch in draw(); fill and stroke use radius, stroke also lineWidth and dashed,
  // and only text, qr and image use their own payload fields.
  enum class Kind : std::uint8_t { fill, stroke, text, qr, image };
  Kind kind = Kind::fill;
  // The op's box in px. It is relative to the Canvas it sits in until place() shifts it into its
  // parent.
  double x = 0, y = 0, w = 0, h = 0;
  double radius = 0;     // fill, stroke
  double lineWidth = 0;  // stroke; a horizontal rule is a fill
  bool dashed = false;
  Rgb color;
  Text text;
  // Shared, so moving or copying Ops never copies the module matrix.
  std::shared_ptr<const QrMatrix> qr;
  std::shared_ptr<cairo_surface_t> image;
  double rotate = 0;  // radians about the box centre (the watermark)
};

// Drawing is in list order, so a later op paints over an earlier one. Every page builder relies on
// this to lay backgrounds before content.
struct Canvas {
  std::vector<Op> ops;

  // A filled rectangle; a radius above 0 rounds its corners through roundedRect().
  void fill(double x, double y, double w, double h, Rgb c, double radius = 0) {
    Op op;
    op.kind = Op::Kind::fill;
    op.x = x, op.y = y, op.w = w, op.h = h, op.color = c, op.radius = radius;
    ops.push_back(std::move(op));
  }
  // A CSS border-top/bottom: `width` thick, from y down.
  void rule(double x, double y, double w, double width, Rgb c, bool dashed = false) {
    // A solid rule is a filled rectangle. A dashed one is a stroke along y + width/2, so the
    // stroke of that width covers y to y + width like the solid version.
    if (!dashed) return fill(x, y, w, width, c);
    Op op;
    op.kind = Op::Kind::stroke;
    op.x = x, op.y = y + width / 2, op.w = w, op.h = 0, op.lineWidth = width, op.color = c, op.dashed = true;
    ops.push_back(std::move(op));
  }
  // Only the stamp uses a frame, with a rotation about the box centre.
  void frame(double x, double y, double w, double h, double width, Rgb c, double radius, double rotate) {
    Op op;
    op.kind = Op::Kind::stroke;
    op.x = x, op.y = y, op.w = w, op.h = h, op.lineWidth = width, op.color = c, op.radius = radius, op.rotate = rotate;
    ops.push_back(std::move(op));
  }
  // The op box takes the Text's width and height, so a rotated text turns about the centre of its
  // own box unless the caller widens it, as stamp() does.
  void text(const Text& t, double x, double y, Rgb c, double rotate = 0) {
    Op op;
    op.kind = Op::Kind::text;
    op.x = x, op.y = y, op.w = t.width, op.h = t.height, op.color = c, op.text = t, op.rotate = rotate;
    ops.push_back(std::move(op));
  }
  // The op is a square of `size` px that drawQr() fills with the quiet zone and the modules.
  void qrCode(std::shared_ptr<const QrMatrix> m, double x, double y, double size) {
    Op op;
    op.kind = Op::Kind::qr;
    op.x = x, op.y = y, op.w = size, op.h = size, op.qr = std::move(m);
    ops.push_back(std::move(op));
  }
  // The surface is drawn scaled to w × h, whatever its pixel size.
  void picture(std::shared_ptr<cairo_surface_t> s, double x, double y, double w, double h) {
    Op op;
    op.kind = Op::Kind::image;
    op.x = x, op.y = y, op.w = w, op.h = h, op.image = std::move(s);
    ops.push_back(std::move(op));
  }
  // Moves every op of `other` into this canvas, shifted by (dx, dy), after the existing ones, so
  // they draw on top. `other` is left empty.
  void place(Canvas&& other, double dx, double dy) {
    ops.reserve(ops.size() + other.ops.size());
    for (auto& op : other.ops) {
      op.x += dx;
      op.y += dy;
      ops.push_back(std::move(op));
    }
    // The moved-from ops are cleared, so the source canvas cannot be placed a second time by
    // mistake.
    other.ops.clear();
  }
};

// A laid-out region: what it draws at its own origin, and its size.
struct Box {
  // Ops in the box's own coordinates, with (0, 0) at its top-left corner.
  Canvas canvas;
  // Width and height in px. A height of 0 marks an empty region, which regions() and the sidebar
  // skip.
  double w = 0, h = 0;
};

// ---- Images ----

struct PngReader {
  // Borrowed bytes plus a read cursor; the data must outlive the decode.
  const unsigned char* data;
  std::size_t size, at = 0;
};

// Cairo's read callback must deliver exactly `length` bytes. If fewer remain, the decode fails
// instead of reading past the buffer.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // Written as size − at < length, which cannot overflow the way at + length could.
  if (r->size - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(r->data + r->at, length, out);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<cairo_surface_t> decodePng(const unsigned char* data, std::size_t size) {
  PngReader reader{data, size};
  // Cairo decodes the whole stream during this call, so the reader and its bytes only need to live
  // until it returns.
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
  // On failure cairo returns an error surface, which still has to be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // The shared_ptr destroys the surface when its last owner (a cache, a PageLayout or an Op) drops
  // it.
  return {s, cairo_surface_destroy};
}

// The emblem is drawn about 20 px wide on the QR code's white: a 96 px copy flattened on white
// (no transparency mask to write) keeps the file small and prints sharp.
std::shared_ptr<cairo_surface_t> agtEmblem() {
  // Decoded and downscaled once per process. If the PNG fails to decode, the static holds nullptr
  // for good and drawQr() leaves the centre square blank.
  static std::shared_ptr<cairo_surface_t> emblem = []() -> std::shared_ptr<cairo_surface_t> {
    auto full = decodePng(nimbora_pdf_agt_emblem, static_cast<std::size_t>(nimbora_pdf_agt_emblem_end - nimbora_pdf_agt_emblem));
    if (!full) return nullptr;
    constexpr int side = 96;
    // RGB24 has no alpha, so painting white first and the emblem over it flattens every
    // transparent pixel onto white.
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(small);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Scales each axis separately to fit 96 × 96, so an image that is not square is stretched.
    cairo_scale(cr, double(side) / cairo_image_surface_get_width(full.get()), double(side) / cairo_image_surface_get_height(full.get()));
    cairo_set_source_surface(cr, full.get(), 0, 0);
    // BEST filtering for the large reduction, which is done once.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_destroy(cr);
    return {small, cairo_surface_destroy};
  }();
  return emblem;
}

// A logo given as a PNG data address; other addresses (and other formats) draw the badge.
std::shared_ptr<cairo_surface_t> logoImage(const std::string& url) {
  // Only base64 PNG data URLs are read. Any other URL returns nullptr, and logo() then draws the
  // initials badge.
  constexpr std::string_view prefix = "data:image/png;base64,";
  if (!url.starts_with(prefix)) return nullptr;
  gsize size = 0;
  // The decoded buffer is freed right after decodePng(), which has finished reading it by then.
  guchar* bytes = g_base64_decode(url.c_str() + prefix.size(), &size);
  auto surface = decodePng(bytes, size);
  g_free(bytes);
  return surface;
}

// ---- The page ----

constexpr double kQrA4 = 112;
// QR side in px, including the quiet zone: 112 on A4 pages (foot and sidebar) and 132 on the till
// slip.
constexpr double kQrSlip = 132;

// The document's brand colours, parsed once per page in the PageLayout constructor.
struct Palette {
  Rgb brand, soft, on, brandText;
};

// Colours of text that sits on the page, on the brand band (corporate) or in the dark column (sidebar).
enum class Ground : std::uint8_t { paper, band, dark };

// Turns one PaperValues into a Box for the whole page. Each section method returns a Box at its
// own origin, and parents place the boxes into their canvases. The object holds references to the
// values and the Pen, so it must not outlive either; renderPdf() uses it as a temporary.
class PageLayout {
 public:
  // The base text size follows paper.css per layout: 9.5 px compact, 13 px sidebar, 11 px for the
  // rest.
  PageLayout(const PaperValues& v, Pen& pen) : v_(v), pen_(pen) {
    c_.brand = rgb(v.colors.brand);
    c_.soft = rgb(v.colors.soft);
    c_.on = rgb(v.colors.onBrand);
    c_.brandText = rgb(v.colors.brandText);
    base_ = v.layout == PaperLayout::compact ? 9.5 : v.layout == PaperLayout::sidebar ? 13 : 11;
    // Decoded only when the logo field is printed; logo_ stays null if the URL is not a PNG data
    // URL.
    if (v.print.fields.logo) logo_ = logoImage(v.logoUrl);
  }

  // The whole page at its origin; w × h in px.
  Box page() {
    // receipt80 and sidebar have their own builders; every other layout, including blank, goes
    // through a4().
    if (v_.layout == PaperLayout::receipt80) return receipt();
    if (v_.layout == PaperLayout::sidebar) return sidebarPage();
    return a4();
  }

 private:
  // -- small pieces --

  Font font(double size, int weight = 400, double lh = 1.45) { return Font{.size = size, .weight = weight, .lineHeight = lh}; }
  // Same font with the "tnum" feature on, used for figures, dates, NIF numbers and the bank lines.
  Font num(Font f) {
    f.tabular = true;
    return f;
  }

  // Stacks a paragraph at the bottom of `b` (top margin first), aligned in width w.
  double line(Box& b, std::string_view s, const Font& f, Rgb color, double w, PangoAlignment align = PANGO_ALIGN_LEFT,
              double marginTop = 0) {
    // Laid out with wrap width w, so anything wider wraps, and placed at x 0 below the current
    // content plus marginTop.
    const Text t = pen_.text(s, f, w, align);
    b.canvas.text(t, 0, b.h + marginTop, color);
    b.h += marginTop + t.height;
    // The box widens to the widest line placed so far; the returned width is this paragraph's own.
    b.w = std::max(b.w, t.width);
    return t.width;
  }

  // The widest a one-line text would be (shrink-to-fit widths of flex items and columns).
  double natural(std::string_view s, const Font& f) { return pen_.text(s, f).width; }

  // 80 % of the parent size at weight 600 with 0.08 em tracking: a 10.5 px parent gives an 8.4 px
  // caption.
  Font caption(double parent, double lh = 1.45) {
    Font f = font(parent * 0.8, 600, lh);
    f.tracking = 0.08;
    return f;
  }
  // Captions are uppercased through core::upper, and 4 px separate them from what follows.
  void captionLine(Box& b, std::string_view label, double parent, Rgb color, double w, double lh = 1.45) {
    line(b, core::upper(label), caption(parent, lh), color, w);
    b.h += 4;
  }

  // -- logo --

  Box logo(Ground g) {
    // With the logo field off the box is 0 × 0, so brandBlock() and sideBlock() also drop their 14
    // px gap.
    Box b;
    if (!v_.print.fields.logo) return b;
    if (logo_) {
      const double iw = cairo_image_surface_get_width(logo_.get()), ih = cairo_image_surface_get_height(logo_.get());
      // Fits the image within 56 px high and 160 px wide and never enlarges it: a 400 × 100 image
      // scales by min(1, 0.56, 0.4) = 0.4 to 160 × 40.
      const double scale = std::min({1.0, 56 / ih, 160 / iw});
      b.w = iw * scale, b.h = ih * scale;
      b.canvas.picture(logo_, 0, 0, b.w, b.h);
      return b;
    }
    // Without a usable image, a 48 px rounded square with the initials.
    b.w = b.h = 48;
    // On the brand band the square takes the on-brand colour and the initials the brand colour;
    // elsewhere the two are swapped.
    const bool band = g == Ground::band;
    b.canvas.fill(0, 0, 48, 48, band ? c_.on : c_.brand, 10);
    Font f = font(17, 600);
    f.tracking = 0.02;
    const Text t = pen_.text(v_.initials, f);
    // The initials are centred on their text box, which is one line box tall, in the square.
    b.canvas.text(t, (48 - t.width) / 2, (48 - t.height) / 2, band ? c_.brand : c_.on);
    return b;
  }

  // -- company, title, customer, dates --

  Box company(double w, Ground g, PangoAlignment align) {
    // Lines are laid out in `w` and aligned by `align`. Its fonts must stay the same as
    // companyNatural()'s, or the width measured there will not match what is drawn.
    const bool compact = v_.layout == PaperLayout::compact;
    const double size = compact ? 9 : 10.5;
    Rgb text = kMuted, name = kInk;
    // On the band the secondary lines are the on-brand colour at 82 % over the brand colour, as
    // CSS opacity would show it.
    if (g == Ground::band) text = over(c_.on, c_.brand, 0.82), name = c_.on;
    if (g == Ground::dark) text = kMutedLight, name = kPaper;
    Box b;
    // The legal name at 13 px (11 compact), then 2 px before the optional address, NIF and contact
    // lines.
    line(b, v_.legalName, font(compact ? 11 : 13, 600, 1.5), name, w, align);
    b.h += 2;
    if (!v_.companyAddress.empty()) line(b, v_.companyAddress, font(size, 400, 1.5), text, w, align);
    if (!v_.companyNif.empty()) line(b, v_.companyNif, num(font(size, 400, 1.5)), text, w, align);
    if (!v_.companyContact.empty()) line(b, v_.companyContact, font(size, 400, 1.5), text, w, align);
    return b;
  }
  // The single-line width of the widest company line, with the same fonts as company(). Callers
  // clamp it to the room left to choose the company block's width.
  double companyNatural() {
    const bool compact = v_.layout == PaperLayout::compact;
    const double size = compact ? 9 : 10.5;
    double w = natural(v_.legalName, font(compact ? 11 : 13, 600, 1.5));
    for (const std::string* s : {&v_.companyAddress, &v_.companyNif, &v_.companyContact})
      if (!s->empty()) w = std::max(w, natural(*s, font(size, 400, 1.5)));
    return w;
  }

  // Default 16 px at 600 with 0.04 em tracking; compact 12 px; modern 22 px at 0.02 em; executive
  // 20 px at weight 500 with 0.18 em.
  Font titleTypeFont() {
    Font f = font(16, 600, 1.2);
    f.tracking = 0.04;
    if (v_.layout == PaperLayout::compact) f.size = 12;
    if (v_.layout == PaperLayout::modern) f.size = 22, f.tracking = 0.02;
    if (v_.layout == PaperLayout::executive) f.size = 20, f.tracking = 0.18, f.weight = 500;
    return f;
  }
  // 85 % of the base size, so 9.35 px on an 11 px base, at 600 with 0.06 em tracking.
  Font flagFont() {
    Font f = font(base_ * 0.85, 600);
    f.tracking = 0.06;
    return f;
  }

  // Shrink-to-fit, at most maxW wide; lines aligned right unless `left`.
  Box title(double maxW, bool left, Ground g) {
    // Shrink-to-fit: the block is as wide as its widest single line, capped at maxW, and longer
    // lines wrap.
    const Font type = titleTypeFont();
    const Font number = num(font(base_ * 1.18, 600));
    const Font plain = font(base_);
    // Weight 500 for the correction and not-an-invoice mentions.
    const Font mention = font(base_, 500);
    // The type, number and copy lines always count; the optional mentions count only when present.
    double w = std::max({natural(v_.typeLabel, type), natural(v_.fullNumber, number), natural(v_.copyMention, plain)});
    for (const std::string* s : {&v_.contingencyMention, &v_.simulatedMention})
      if (!s->empty()) w = std::max(w, natural(*s, flagFont()) + (g == Ground::band ? 12 : 0));
    for (const std::string* s : {&v_.correctionMention, &v_.notInvoiceMention})
      if (!s->empty()) w = std::max(w, natural(*s, mention));
    // Capped here, so a long mention wraps rather than pushing into the block beside it.
    w = std::min(w, maxW);
    const PangoAlignment align = left ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
    // Only the modern layout shows the type label in the brand text colour on paper.
    Rgb typeColor = v_.layout == PaperLayout::modern ? c_.brandText : kInk, ink = kInk, muted = kMuted;
    // On the band, ink becomes the on-brand colour and muted its 82 % blend over the brand.
    if (g == Ground::band) typeColor = ink = c_.on, muted = over(c_.on, c_.brand, 0.82);
    if (g == Ground::dark) typeColor = ink = kPaper, muted = kMutedLight;
    // Lines are stacked with gaps of 4, 2 and 4 px between type, number, copy mention and flags.
    Box b;
    b.w = w;
    line(b, v_.typeLabel, type, typeColor, w, align);
    line(b, v_.fullNumber, number, ink, w, align, 4);
    line(b, v_.copyMention, plain, muted, w, align, 2);
    for (const std::string* s : {&v_.contingencyMention, &v_.simulatedMention}) {
      if (s->empty()) continue;
      if (g == Ground::band) {
        // A paper chip keeps the warning readable on any brand colour.
        const Text t = pen_.text(*s, flagFont(), w - 12);
        // The chip sits 4 px below the content, left-aligned or flush right.
        const double chipW = t.width + 12, x = left ? 0 : w - chipW, y = b.h + 4;
        // 2 px padding above and below the text, corners radius 3.
        b.canvas.fill(x, y, chipW, t.height + 4, kPaper, 3);
        b.canvas.text(t, x + 6, y + 2, kFlag);
        // The block height is set to the chip's bottom edge.
        b.h = y + t.height + 4;
      } else {
        line(b, *s, flagFont(), kFlag, w, align, 4);
      }
    }
    for (const std::string* s : {&v_.correctionMention, &v_.notInvoiceMention})
      if (!s->empty()) line(b, *s, mention, ink, w, align, 4);
    // The box reports the shrink-to-fit width w, not just the widest line drawn.
    b.w = w;
    return b;
  }

  // Stacks the caption, the customer name (or the consumer label when there is none), and the
  // optional NIF and address lines, all wrapped in w.
  Box customer(double w, Ground g) {
    // The dark sidebar column uses a fixed 10.5 px; elsewhere the base size.
    const double size = g == Ground::dark ? 10.5 : base_;
    Rgb cap = c_.brandText, name = kInk, text = kInk, muted = kMuted;
    if (g == Ground::dark) cap = kMutedLight, name = kPaper, text = kPaper, muted = kMutedLight;
    Box b;
    captionLine(b, v_.labels->customer, size, cap, w);
    // Without a customer name the consumer label is printed in its place.
    line(b, v_.customerName.empty() ? std::string(v_.labels->consumer) : v_.customerName, font(12, 600), name, w);
    b.h += 2;
    if (!v_.customerNifLine.empty()) line(b, v_.customerNifLine, num(font(size)), text, w);
    if (!v_.customerAddress.empty()) line(b, v_.customerAddress, font(size), muted, w);
    return b;
  }

  // Right-aligned label → value pairs; as wide as the widest pair.
  Box dates() {
    // The width is found from all pairs before any is placed, so every value lines up on the right
    // edge.
    Box b;
    const Font f = num(font(base_));
    const Font value = num(font(base_, 500));
    struct Pair {
      Text label, value;
    };
    std::vector<Pair> pairs;
    for (const auto& d : v_.dates) {
      Pair p{pen_.text(d.label, f), pen_.text(d.value, value)};
      // Label, a 16 px gap, then a value column at least 84 px: a 50 px label with a 60 px value
      // needs 50 + 16 + 84 = 150 px.
      b.w = std::max(b.w, p.label.width + 16 + std::max(84.0, p.value.width));
      pairs.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const auto& p = pairs[i];
      // 3 px between pairs.
      if (i) b.h += 3;
      const double valueW = std::max(84.0, p.value.width);
      // Values are flush right; each label ends 16 px left of its own value column, which is at
      // least 84 px wide.
      b.canvas.text(p.value, b.w - p.value.width, b.h, kInk);
      b.canvas.text(p.label, b.w - valueW - 16 - p.label.width, b.h, kMuted);
      b.h += std::max(p.label.height, p.value.height);
    }
    return b;
  }

  // A 1 px rule above and below, 14 px of padding inside, customer on the left and dates flush
  // right.
  Box parties(double w) {
    Box d = dates();
    // Clamped at 0 because a negative wrap would make Pen::text() lay the text out unwrapped on
    // one line.
    Box c = customer(std::max(0.0, w - d.w - 24), Ground::paper);
    Box b;
    b.w = w;
    b.canvas.rule(0, 0, w, 1, kRule);
    b.h = 1 + 14;
    // Both columns are top-aligned; the taller of the two sets the band's height.
    const double inner = std::max(c.h, d.h);
    b.canvas.place(std::move(c.canvas), 0, b.h);
    b.canvas.place(std::move(d.canvas), w - d.w, b.h);
    b.h += inner + 14;
    b.canvas.rule(0, b.h, w, 1, kRule);
    b.h += 1;
    return b;
  }

  // -- line table --

  Box lineTable(double w) {
    // Builds the items table, with the header styled by v_.headerStyle and one row per line row.
    // Each row is followed by a 1 px rule.
    const auto& L = *v_.labels;
    const bool compact = v_.layout == PaperLayout::compact;
    const double size = compact ? 9 : 10.5;
    const HeaderStyle hs = v_.headerStyle;
    // The filled and band headers put padding on the outer edges too, so text keeps clear of the
    // coloured background.
    const bool inset = hs == HeaderStyle::filled || hs == HeaderStyle::band;
    Font head = font(size, 600);
    Rgb headColor = kInk;
    // The minimal style uses 82 % size, weight 500, 0.12 em tracking, muted colour and, through
    // headText, uppercase labels.
    if (hs == HeaderStyle::minimal) head = font(size * 0.82, 500), head.tracking = 0.12, headColor = kMuted;
    if (hs == HeaderStyle::band) headColor = c_.on;
    const Font cell = num(font(size));
    // Notes under the description use a fixed 8.5 px.
    const Font note = font(8.5);

    enum class Col : std::uint8_t { code, desc, qty, unit, price, discount, vat, total };
    std::vector<Col> cols;
    if (v_.codeColumn) cols.push_back(Col::code);
    // Description, quantity, unit and price always appear; code, discount and VAT depend on their
    // flags; total is always last.
    cols.insert(cols.end(), {Col::desc, Col::qty, Col::unit, Col::price});
    if (v_.discountColumn) cols.push_back(Col::discount);
    if (v_.vatColumn) cols.push_back(Col::vat);
    cols.push_back(Col::total);
    auto headText = [&](Col c) -> std::string {
      std::string_view s;
      switch (c) {
        case Col::code: s = L.code; break;
        case Col::desc: s = L.description; break;
        case Col::qty: s = L.qty; break;
        case Col::unit: s = L.unit; break;
        case Col::price: s = L.price; break;
        case Col::discount: s = L.discount; break;
        case Col::vat: s = L.vat; break;
        case Col::total: s = L.total; break;
      }
      return hs == HeaderStyle::minimal ? core::upper(s) : std::string(s);
    };
    // Any column not listed, in practice only the description, returns the description.
    auto cellText = [](Col c, const PaperLineRow& r) -> const std::string& {
      switch (c) {
        case Col::code: return r.code;
        case Col::qty: return r.quantity;
        case Col::unit: return r.unit;
        case Col::price: return r.price;
        case Col::discount: return r.discount;
        case Col::vat: return r.vat;
        case Col::total: return r.total;
        default: return r.description;
      }
    };
    const std::size_t n = cols.size();
    // Without an inset, the first column has no left padding and the last no right padding, so the
    // text meets the table edges.
    auto padLeft = [&](std::size_t i) { return i == 0 && !inset ? 0.0 : 6.0; };
    auto padRight = [&](std::size_t i) { return i == n - 1 && !inset ? 0.0 : 6.0; };

    // Every column but the description is as narrow as its content allows (figures never wrap;
    // a unit breaks only between words); the description takes the rest.
    std::vector<Text> heads;
    // Each column except the description ends up with its content width plus padding.
    std::vector<double> widths(n, 0);
    std::size_t descIndex = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Headers are laid out for every column, the description included, so heads[i] matches
      // cols[i].
      heads.push_back(pen_.text(headText(cols[i]), head));
      if (cols[i] == Col::desc) {
        descIndex = i;
        continue;
      }
      double content = heads.back().width;
      for (const auto& r : v_.rows) {
        const std::string& s = cellText(cols[i], r);
        // A unit may wrap between words, so its column needs only its widest word.
        if (cols[i] == Col::unit) {
          std::size_t start = 0;
          // `start <= size` lets the last word count too: a missing space gives npos, clamped to
          // the size. Empty pieces between spaces are skipped. "caixa de 12" counts the widest of
          // "caixa", "de" and "12".
          while (start <= s.size()) {
            const std::size_t end = std::min(s.find(' ', start), s.size());
            if (end > start) content = std::max(content, natural(std::string_view(s).substr(start, end - start), cell));
            start = end + 1;
          }
        } else {
          // Any other cell is measured as one line; figures never wrap.
          content = std::max(content, natural(s, cell));
        }
      }
      // The code column's 36 px give way too: beside a 100 % description every other column
      // gets only its content's width, as the browser lays the table out.
      widths[i] = content + padLeft(i) + padRight(i);
    }
    // The total width of the fixed columns, used to size the description.
    double others = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (i != descIndex) others += widths[i];
    // The description gets what is left, but never less than 40 px; if the other columns need more
    // than w − 40, the table ends up wider than w.
    widths[descIndex] = std::max(40.0, w - others);
    std::vector<double> xs(n, 0);
    // Column x positions are running sums: widths 52, 300 and 60 give x = 0, 52 and 352.
    for (std::size_t i = 1; i < n; ++i) xs[i] = xs[i - 1] + widths[i - 1];
    // Figures (quantity, price, discount, VAT, total) are right-aligned; code, description and
    // unit are left-aligned.
    auto isRight = [](Col c) { return c != Col::code && c != Col::desc && c != Col::unit; };

    Box b;
    b.w = w;
    // Header row.
    double headH = 0;
    // The header row is as tall as its tallest label.
    for (const auto& t : heads) headH = std::max(headH, t.height);
    const double rowTop = 0;
    // 7 px above and below the labels; the filled or band background covers all of this.
    const double headBox = 7 + headH + 7;
    if (hs == HeaderStyle::filled) b.canvas.fill(0, rowTop, w, headBox, c_.soft);
    if (hs == HeaderStyle::band) b.canvas.fill(0, rowTop, w, headBox, c_.brand);
    for (std::size_t i = 0; i < n; ++i) {
      const double inner = widths[i] - padLeft(i) - padRight(i);
      // A right-aligned label ends at its column's inner right edge.
      const double x = xs[i] + padLeft(i) + (isRight(cols[i]) ? inner - heads[i].width : 0);
      b.canvas.text(heads[i], x, rowTop + 7, headColor);
    }
    b.h = headBox;
    // The lines style puts a 2 px ink rule under the header and minimal a 1 px one; filled and
    // band have none.
    if (hs == HeaderStyle::lines) {
      b.canvas.rule(0, b.h, w, 2, kInk);
      b.h += 2;
    } else if (hs == HeaderStyle::minimal) {
      b.canvas.rule(0, b.h, w, 1, kInk);
      b.h += 1;
    }
    // Body rows.
    for (const auto& r : v_.rows) {
      double rowH = 0;
      // 7 px of padding above each row's cells.
      const double top = b.h + 7;
      for (std::size_t i = 0; i < n; ++i) {
        const double inner = widths[i] - padLeft(i) - padRight(i);
        const double x = xs[i] + padLeft(i);
        if (cols[i] == Col::desc) {
          // The description wraps in its inner width; a note goes 1 px below it in muted 8.5 px
          // text and adds to the cell height.
          const Text d = pen_.text(r.description, cell, inner);
          b.canvas.text(d, x, top, kInk);
          double h = d.height;
          if (!r.note.empty()) {
            const Text t = pen_.text(r.note, note, inner);
            b.canvas.text(t, x, top + h + 1, kMuted);
            h += 1 + t.height;
          }
          rowH = std::max(rowH, h);
          continue;
        }
        const std::string& s = cellText(cols[i], r);
        // An empty cell draws nothing and leaves the row height as it is.
        if (s.empty()) continue;
        const bool wraps = cols[i] == Col::unit;
        // Only the unit cell is given a wrap width, so figures stay on one line at their natural
        // width.
        const Text t = pen_.text(s, cell, wraps ? inner : -1);
        b.canvas.text(t, isRight(cols[i]) ? x + inner - t.width : x, top, cols[i] == Col::code ? kMuted : kInk);
        rowH = std::max(rowH, t.height);
      }
      // The row ends 7 px below its tallest cell, followed by a 1 px rule.
      b.h = top + rowH + 7;
      b.canvas.rule(0, b.h, w, 1, kRule);
      b.h += 1;
    }
    return b;
  }

  // -- VAT summary and totals --

  Box vatSummary(double w) {
    // Either the exemption text alone (every line exempt) or a three-column table of rate, base
    // and tax, at most 340 px wide. Exemption lines follow it in both cases.
    Box b;
    b.w = w;
    const Font ex = font(9.5);
    auto exemption = [&](const std::string& s) {
      // Exemption paragraphs are 8 px apart, with no gap before the first one in the box.
      if (b.h > 0) b.h += 8;
      line(b, s, ex, kMuted, w);
    };
    if (v_.allExempt) {
      exemption(v_.exemptionLine);
    } else {
      const auto& L = *v_.labels;
      const double size = base_ * 0.92;
      const double tableW = std::min(340.0, w);
      // The caption is laid out in the table width, not the whole region width.
      captionLine(b, L.summaryVat, size, c_.brandText, tableW);
      const Font th = font(size, 500);
      const Font td = num(font(size));
      // Auto layout: the spare width is shared in proportion to each column's content.
      std::vector<std::array<Text, 3>> rows;
      // Row 0 holds the header labels at weight 500; the VAT rows follow with tabular figures.
      rows.push_back({pen_.text(L.rate, th), pen_.text(L.base, th), pen_.text(L.taxAmount, th)});
      for (const auto& r : v_.vatRows) rows.push_back({pen_.text(r.rate, td), pen_.text(r.base, td), pen_.text(r.tax, td)});
      std::array<double, 3> cw{0, 0, 0};
      // Each column's content width; the first two also keep 8 px of room on their right.
      for (const auto& r : rows)
        for (int i = 0; i < 3; ++i) cw[i] = std::max(cw[i], r[i].width + (i < 2 ? 8 : 0));
      const double sum = cw[0] + cw[1] + cw[2];
      // Spare width goes to each column in proportion to its own width: 60, 80 and 100 in a 340 px
      // table share 100 px as +25, +33.3 and +41.7.
      if (sum < tableW)
        for (auto& c : cw) c += (tableW - sum) * c / sum;
      for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        const auto& r = rows[ri];
        // The header row is muted and the figures ink.
        const Rgb color = ri == 0 ? kMuted : kInk;
        const double top = b.h + 3;
        double x = 0;
        double rowH = 0;
        for (int i = 0; i < 3; ++i) {
          const double inner = cw[i] - (i < 2 ? 8 : 0);
          // Rates are left-aligned; base and tax end at their column's inner right edge.
          b.canvas.text(r[i], i == 0 ? x : x + inner - r[i].width, top, color);
          rowH = std::max(rowH, r[i].height);
          x += cw[i];
        }
        b.h = top + rowH + 3;
        // 3 px padding around each row, and a 1 px rule under it across the table width only.
        b.canvas.rule(0, b.h, tableW, 1, kRule);
        b.h += 1;
      }
      // Some exempt codes alongside taxed rates still print the exemption text below the table.
      if (!v_.exemptCodes.empty()) exemption(v_.exemptionLine);
    }
    // The other-tax exemption text is added in both cases when it is present.
    if (!v_.otherTaxExemptions.empty()) exemption(v_.otherTaxExemptions);
    return b;
  }

  // Label–value rows; the slip variant uses 10.5 px text, line height 1.4 and 1 px padding, the A4
  // variant base_, 1.45 and 3 px.
  Box totals(const std::vector<TotalRow>& rows, double w, bool slip) {
    Box b;
    b.w = w;
    const double size = slip ? 10.5 : base_;
    const double lh = slip ? 1.4 : 1.45;
    const double pad = slip ? 1 : 3;
    for (const auto& r : rows) {
      // The amount in words is a small right-aligned paragraph followed by 6 px, with no value
      // column.
      if (r.kind == TotalKind::words) {
        line(b, r.label, font(8.5, 400, 1.35), kMuted, w, PANGO_ALIGN_RIGHT);
        b.h += 6;
        continue;
      }
      Font f = font(size, 400, lh);
      Rgb label = kMuted, value = kInk;
      double top = b.h + pad;
      switch (r.kind) {
        case TotalKind::emphasised:
          // A grand-total row: an ink rule 4 px down (1.5 px thick on A4, 1 px on the slip), then
          // larger 600-weight text with the value in the brand text colour.
          b.canvas.rule(0, b.h + 4, w, slip ? 1 : 1.5, kInk);
          // On A4 the text starts at b.h + 4 + 1.5 + 7 = b.h + 12.5; on the slip at b.h + 4 + 1 +
          // 4 = b.h + 9.
          top = b.h + 4 + (slip ? 1 : 1.5) + (slip ? 4 : 7);
          f = font(size * (slip ? 1.25 : 1.27), 600, lh);
          label = kInk, value = c_.brandText;
          break;
        case TotalKind::payable:
          // The payable row has a light 1 px rule and text at 110 % and weight 600.
          b.canvas.rule(0, b.h + 4, w, 1, kRule);
          top = b.h + 4 + 1 + 6;
          f = font(size * 1.1, 600, lh);
          label = kInk;
          break;
        case TotalKind::kwanza:
          // The kwanza row has a dashed light rule and regular text; rows of other kinds have no
          // rule.
          b.canvas.rule(0, b.h + 4, w, 1, kRule, true);
          top = b.h + 4 + 1 + 6;
          break;
        default: break;
      }
      // The value stays on one line; the label wraps in what is left after a 12 px gap, and a
      // negative remainder is clamped to 0 so the wrap stays on.
      const Text v = pen_.text(r.value, num(f));
      const Text l = pen_.text(r.label, f, std::max(0.0, w - v.width - 12));
      b.canvas.text(l, 0, top, label);
      b.canvas.text(v, w - v.width, top, value);
      // The row ends at its taller part plus the padding.
      b.h = top + std::max(l.height, v.height) + pad;
    }
    return b;
  }

  // The VAT summary on the left and the totals flush right, with 32 px between them; both are
  // top-aligned.
  Box summary(double w, double totalsW) {
    Box vat = vatSummary(std::max(0.0, w - totalsW - 32));
    Box tot = totals(v_.totalRows, totalsW, false);
    Box b;
    b.w = w;
    b.h = std::max(vat.h, tot.h);
    b.canvas.place(std::move(vat.canvas), 0, 0);
    b.canvas.place(std::move(tot.canvas), w - totalsW, 0);
    return b;
  }

  // -- bank and notes --

  Box bank(double w) {
    // Returns an empty box when there are no bank lines, which extra() and regions() treat as
    // nothing to show.
    Box b;
    if (v_.bankLines.empty()) return b;
    b.w = w;
    captionLine(b, v_.labels->bank, base_, c_.brandText, w, 1.55);
    for (const auto& l : v_.bankLines) line(b, l, num(font(base_, 400, 1.55)), kInk, w);
    return b;
  }

  // Returns an empty box unless the notes block is enabled; if enabled, the caption always shows
  // even without any notes.
  Box notes(double w) {
    Box b;
    if (!v_.notesBlock) return b;
    b.w = w;
    // A flex column 4 px apart; the caption keeps its own 4 px margin on top of that.
    captionLine(b, v_.labels->notes, base_, c_.brandText, w);
    if (!v_.notes.empty()) line(b, v_.notes, font(base_), kInk, w, PANGO_ALIGN_LEFT, 4);
    if (!v_.legalNotes.empty()) line(b, v_.legalNotes, font(base_), kMuted, w, PANGO_ALIGN_LEFT, 4);
    return b;
  }

  // Bank details and notes side by side, 32 px apart. Without bank lines the notes take the full
  // width, and with neither the box is empty.
  Box extra(double w) {
    Box b;
    b.w = w;
    const bool hasBank = !v_.bankLines.empty();
    if (!hasBank && !v_.notesBlock) return b;
    // Each half gets (w − 32) / 2: with w = 700 that is 334 px.
    const double half = (w - 32) / 2;
    Box bk = bank(half);
    Box nt = notes(hasBank ? half : w);
    b.h = std::max(bk.h, nt.h);
    b.canvas.place(std::move(bk.canvas), 0, 0);
    b.canvas.place(std::move(nt.canvas), hasBank ? half + 32 : 0, 0);
    return b;
  }

  // -- QR and foot --

  void qr(Canvas& c, double x, double y, double size) {
    // If qrMatrix() gives nothing, for example for content it cannot encode, no QR op is added and
    // the space stays blank.
    const auto m = qrMatrix(v_.qrContent);
    if (m) c.qrCode(m, x, y, size);
  }

  // padding-top 32 included; the caller pushes it to the bottom.
  Box foot(double w, bool withQr) {
    // The foot line and the QR share a row, bottom-aligned. The optional footer text and a rule
    // above them, preceded by 32 px of padding, are included in the height.
    Box b;
    b.w = w;
    b.h = 32;
    if (!v_.footer.empty()) {
      line(b, v_.footer, font(base_, 500), kInk, w, PANGO_ALIGN_CENTER);
      // 10 px between the footer text and the rule.
      b.h += 10;
    }
    b.canvas.rule(0, b.h, w, 1, kRule);
    b.h += 1 + 10;
    const bool showQr = withQr && v_.showQr;
    const double qrW = showQr ? kQrA4 : 0;
    // The foot line wraps beside the QR with a 24 px gap, or across the full width when there is
    // no QR.
    const Text t = pen_.text(v_.footLine, font(8.5), std::max(0.0, w - qrW - (showQr ? 24 : 0)));
    // The row is as tall as the taller of the text and the QR, and the text sits at its bottom.
    const double rowH = std::max(t.height, qrW);
    b.canvas.text(t, 0, b.h + rowH - t.height, kMuted);
    if (showQr) qr(b.canvas, w - kQrA4, b.h + rowH - kQrA4, kQrA4);
    b.h += rowH;
    return b;
  }

  // Added last, so it draws over everything else on the page, centred and turned by 28°.
  void stamp(Box& page) {
    if (v_.watermark == Watermark::none) return;
    const bool slip = v_.layout == PaperLayout::receipt80;
    Font f = font(slip ? 24 : 34, 600);
    f.tracking = 0.2;
    const Text t = pen_.text(core::upper(v_.watermarkText), f);
    const double padX = slip ? 14 : 24, padY = slip ? 6 : 8;
    // The box is the text plus padding plus 3 px of border on each side.
    const double bw = t.width + 2 * padX + 6, bh = t.height + 2 * padY + 6;
    const double x = (page.w - bw) / 2, y = (page.h - bh) / 2;
    // Negative radians in cairo's y-down space turn the stamp counter-clockwise as seen on the
    // page.
    const double angle = -28 * M_PI / 180;
    // Inset by half the 3 px stroke so the border stays inside the stamp box.
    page.canvas.frame(x + 1.5, y + 1.5, bw - 3, bh - 3, 3, kRule, 6, angle);
    page.canvas.text(t, x + 3 + padX, y + 3 + padY, kRule, angle);
    // The text turns about the stamp's centre, not its own.
    Op& textOp = page.canvas.ops.back();
    // The text op gets the stamp's inner size, so its rotation centre equals the frame's; draw()
    // then centres the text inside that box.
    textOp.w = bw - 6 - 2 * padX;
    textOp.h = bh - 6 - 2 * padY;
  }

  // -- A4 pages --

  // A header row: `left` then `right` across w, aligned as `align` (0 top, 1 bottom, 0.5 centre).
  Box headerRow(Box left, Box right, double w, double align) {
    // For example, with a left box 40 px tall, a right box 100 px tall and align 0.5, the left box
    // is placed 30 px down.
    Box b;
    b.w = w;
    b.h = std::max(left.h, right.h);
    b.canvas.place(std::move(left.canvas), 0, (b.h - left.h) * align);
    b.canvas.place(std::move(right.canvas), w - right.w, (b.h - right.h) * align);
    return b;
  }

  // Logo then company, left (classic, compact, blank, corporate).
  Box brandBlock(double maxW, Ground g) {
    // The logo, a 14 px gap when there is a logo, then the company lines at their natural width,
    // clamped to the room left.
    Box lg = logo(g);
    const double gap = lg.w > 0 ? 14 : 0;
    // Clamped at 0 so that a crowded row still wraps the company lines instead of laying them out
    // unwrapped.
    const double companyW = std::min(companyNatural(), std::max(0.0, maxW - lg.w - gap));
    Box co = company(companyW, g, PANGO_ALIGN_LEFT);
    Box b;
    b.w = lg.w + gap + companyW;
    b.h = std::max(lg.h, co.h);
    b.canvas.place(std::move(lg.canvas), 0, 0);
    b.canvas.place(std::move(co.canvas), lg.w + gap, 0);
    return b;
  }

  // Company then logo, right-aligned text (modern, executive).
  Box sideBlock(double maxW, bool bottom) {
    // The company lines are right-aligned against a logo on the right; with `bottom`, both parts
    // sit on the block's bottom edge.
    Box lg = logo(Ground::paper);
    const double gap = lg.w > 0 ? 14 : 0;
    const double companyW = std::min(companyNatural(), std::max(0.0, maxW - lg.w - gap));
    Box co = company(companyW, Ground::paper, PANGO_ALIGN_RIGHT);
    Box b;
    b.w = companyW + gap + lg.w;
    b.h = std::max(lg.h, co.h);
    b.canvas.place(std::move(co.canvas), 0, bottom ? b.h - co.h : 0);
    b.canvas.place(std::move(lg.canvas), companyW + gap, bottom ? b.h - lg.h : 0);
    return b;
  }

  // Modern and executive put the title on the left; corporate and the other layouts put the brand
  // block on the left and the title on the right. The title is capped at half the width and the
  // other block gets the rest minus 24 px.
  Box header(double w) {
    switch (v_.layout) {
      case PaperLayout::modern:
      case PaperLayout::executive: {
        const bool exec = v_.layout == PaperLayout::executive;
        Box t = title(w / 2, true, Ground::paper);
        Box s = sideBlock(w - t.w - 24, exec);
        Box row = headerRow(std::move(t), std::move(s), w, exec ? 1 : 0);
        if (exec) {
          // Executive adds 16 px and a 1 px ink rule under the header row.
          row.h += 16;
          row.canvas.rule(0, row.h, w, 1, kInk);
          row.h += 1;
        }
        return row;
      }
      case PaperLayout::corporate: {
        // Corporate draws a full-width brand band with 48 px of side padding and 32 px above and
        // below the row.
        const double inner = w - 96;
        Box t = title(inner / 2, false, Ground::band);
        Box br = brandBlock(inner - t.w - 24, Ground::band);
        Box row = headerRow(std::move(br), std::move(t), inner, 0.5);
        Box b;
        b.w = w;
        b.h = row.h + 64;
        b.canvas.fill(0, 0, w, b.h, c_.brand);
        b.canvas.place(std::move(row.canvas), 48, 32);
        return b;
      }
      default: {
        // The classic, compact and blank layouts all use this header.
        Box t = title(w / 2, false, Ground::paper);
        Box br = brandBlock(w - t.w - 24, Ground::paper);
        return headerRow(std::move(br), std::move(t), w, 0);
      }
    }
  }

  Box totalsRight(double w) {
    // The totals are at most 256 px wide and sit flush right in a region as wide as the page body.
    Box t = totals(v_.totalRows, std::min(256.0, w), false);
    Box b;
    b.w = w;
    b.h = t.h;
    b.canvas.place(std::move(t.canvas), w - t.w, 0);
    return b;
  }

  // The body's regions, top to bottom, without the foot.
  std::vector<Box> regions(double w) {
    // Only non-empty boxes are kept, so an absent section leaves no 20 px gap in stack().
    std::vector<Box> out;
    auto add = [&](Box b) {
      // The box is kept only if its height is above 0.
      if (b.h > 0) out.push_back(std::move(b));
    };
    // The blank layout follows the order of v_.blocks, and any unknown key is skipped; the foot is
    // added by a4() for every layout.
    if (v_.layout == PaperLayout::blank) {
      for (const auto& block : v_.blocks) {
        if (block.key == "header") add(header(w));
        else if (block.key == "customer") add(parties(w));
        else if (block.key == "items") add(lineTable(w));
        else if (block.key == "vat") add(vatSummary(w));
        else if (block.key == "totals") add(totalsRight(w));
        else if (block.key == "bank") add(bank(w));
        else if (block.key == "notes") add(notes(w));
      }
      return out;
    }
    // The corporate band is placed by a4() itself at the very top, outside the padding.
    if (v_.layout != PaperLayout::corporate) add(header(w));
    add(parties(w));
    add(lineTable(w));
    // The totals column is 260 px wide here, against 256 in totalsRight() and 240 in the sidebar.
    add(summary(w, 260));
    add(extra(w));
    return out;
  }

  // Regions 20 px apart from `top`; returns where the foot may start (the gap after the last).
  double stack(Canvas& c, std::vector<Box> boxes, double x, double top) {
    // Each box is placed at x and moved 20 px down after it, the last one included.
    double y = top;
    for (auto& b : boxes) {
      c.place(std::move(b.canvas), x, y);
      y += b.h + 20;
    }
    return y;
  }

  // The page is a4Width wide and at least a4MinHeight tall, with content inside `pad` on every
  // side.
  Box a4() {
    Box page;
    page.w = a4Width;
    const bool corporate = v_.layout == PaperLayout::corporate;
    // 32 px of page padding for compact, 48 for the others.
    const double pad = v_.layout == PaperLayout::compact ? 32 : 48;
    const double w = a4Width - 2 * pad;
    double y = pad;
    if (corporate) {
      Box band = header(a4Width);
      // Content starts 20 px below the band, which spans the full width from the top-left corner.
      y = band.h + 20;
      page.canvas.place(std::move(band.canvas), 0, 0);
    } else if (v_.layout == PaperLayout::modern) {
      // The modern layout adds an 8 px brand strip along the top edge.
      page.canvas.fill(0, 0, a4Width, 8, c_.brand);
    }
    y = stack(page.canvas, regions(w), pad, y);
    // The foot sits at the bottom of the page: of the minimum height, or below the content.
    Box ft = foot(w, true);
    // y already ends 20 px below the last region, so the foot's own 32 px of padding adds to that
    // gap.
    page.h = std::max<double>(a4MinHeight, y + ft.h + pad);
    // The foot is pinned to the bottom padding, whatever the space between it and the body.
    page.canvas.place(std::move(ft.canvas), pad, page.h - pad - ft.h);
    stamp(page);
    return page;
  }

  // A 230 px dark column on the left. The main column starts 32 px to its right and ends 32 px
  // before the page edge, and the page is as tall as the taller column or the minimum.
  Box sidebarPage() {
    constexpr double sideW = 230;
    Box page;
    page.w = a4Width;
    // Main column.
    const double mainW = a4Width - sideW - 64;
    // The main column holds the title and dates row, the items table, the summary and the notes;
    // stack() places them 20 px apart from y = 32.
    std::vector<Box> boxes;
    {
      Box t = title(mainW / 2, true, Ground::paper);
      Box d = dates();
      // The title is on the left, capped at half the column, and the dates are flush right.
      boxes.push_back(headerRow(std::move(t), std::move(d), mainW, 0));
    }
    boxes.push_back(lineTable(mainW));
    boxes.push_back(summary(mainW, 240));
    // The notes box is added only when it has height.
    if (Box n = notes(mainW); n.h > 0) boxes.push_back(std::move(n));
    Canvas mainCanvas;
    // mainY is the y just past the last region and its 20 px gap, used to size the page.
    const double mainY = stack(mainCanvas, std::move(boxes), sideW + 32, 32);
    // No QR in this foot; it goes at the bottom of the dark column.
    Box ft = foot(mainW, false);

    // Dark column: logo, company and customer at the top, bank and QR at the bottom.
    const double sideInner = sideW - 48;
    // Starting at y = 24, each non-empty block is placed 24 px in and 20 px below the previous
    // one.
    Canvas top;
    double y = 24;
    // The logo, company and customer blocks are laid out in the dark column's colours.
    for (Box b : {logo(Ground::dark), company(sideInner, Ground::dark, PANGO_ALIGN_LEFT), customer(sideInner, Ground::dark)}) {
      if (b.h <= 0) continue;
      top.place(std::move(b.canvas), 24, y);
      y += b.h + 20;
    }
    Box bottom;
    if (!v_.bankLines.empty()) {
      captionLine(bottom, v_.labels->bank, 10, kMutedLight, sideInner);
      // Bank lines starting with "SWIFT " are left out of the column.
      for (const auto& l : v_.bankLines)
        if (!l.starts_with("SWIFT ")) line(bottom, l, num(font(10)), kMutedLight, sideInner);
    }
    if (v_.showQr) {
      // 16 px between the bank lines and the QR card when both are shown.
      if (bottom.h > 0) bottom.h += 16;
      // The QR sits on a white card with 6 px margin and rounded corners, so it can be scanned on
      // the dark column.
      bottom.canvas.fill(0, bottom.h, kQrA4 + 12, kQrA4 + 12, kPaper, 4);
      qr(bottom.canvas, 6, bottom.h + 6, kQrA4);
      bottom.h += kQrA4 + 12;
    }
    // Without a bottom block, the trailing 20 px gap after the top blocks is taken back; 24 px of
    // bottom padding is added either way.
    const double sideNatural = (bottom.h > 0 ? y + bottom.h : y - 20) + 24;
    page.h = std::max({double(a4MinHeight), mainY + ft.h + 32, sideNatural});
    // The dark fill is added before any content, so the column's text draws on top of it.
    page.canvas.fill(0, 0, sideW, page.h, kInk);
    page.canvas.place(std::move(top), 0, 0);
    page.canvas.place(std::move(bottom.canvas), 24, page.h - 24 - bottom.h);
    // The main column and its foot come after the column, already at their page x positions.
    page.canvas.place(std::move(mainCanvas), 0, 0);
    page.canvas.place(std::move(ft.canvas), sideW + 32, page.h - 32 - ft.h);
    stamp(page);
    return page;
  }

  // -- till slip --

  Box receipt() {
    // 12 px side padding inside the receipt width; every section is laid out in the remaining w.
    constexpr double pad = 12, w = receiptWidth - 2 * pad;
    const Font f = font(10.5, 400, 1.4);
    const Font n = num(f);
    Box body;
    body.w = w;
    // lineC centres a paragraph across w and lineL left-aligns it, both stacking on body with
    // default ink.
    auto lineC = [&](std::string_view s, const Font& ff, Rgb color = kInk) { line(body, s, ff, color, w, PANGO_ALIGN_CENTER); };
    auto lineL = [&](std::string_view s, const Font& ff, Rgb color = kInk) { line(body, s, ff, color, w); };
    auto section = [&] {
      // Each section opens with a dashed 1 px ink rule and 8 px below it; endSection() adds 8 px
      // after.
      body.canvas.rule(0, body.h, w, 1, kInk, true);
      body.h += 1 + 8;
    };
    auto endSection = [&] { body.h += 8; };

    // Heading, centred.
    if (logo_) {
      const double iw = cairo_image_surface_get_width(logo_.get()), ih = cairo_image_surface_get_height(logo_.get());
      // The logo is drawn 40 px tall unless that is wider than the slip: a 200 × 100 image becomes
      // 80 × 40, and a wider one is capped at w with its height scaled to match.
      const double lw = std::min(w, iw * 40 / ih), lh = lw * ih / iw;
      body.canvas.picture(logo_, (w - lw) / 2, 0, lw, lh);
      body.h += lh + 6;
    }
    {
      Font trade = font(12, 600, 1.4);
      trade.tracking = 0.04;
      // The upper-case trade name heads the slip, 12 px at 600 with tracking.
      lineC(v_.tradeUpper, trade);
    }
    lineC(v_.legalName, f);
    if (!v_.companyAddress.empty()) lineC(v_.companyAddress, f);
    // The NIF is printed after a fixed "NIF " prefix, in tabular figures.
    if (!v_.nifNumber.empty()) lineC("NIF " + v_.nifNumber, n);
    if (!v_.phone.empty()) lineC(v_.phone, n);
    body.h += 8;

    section();
    {
      Font type = font(10.5, 600, 1.4);
      type.tracking = 0.04;
      lineL(v_.typeLabel, type);
      lineL(v_.fullNumber, num(font(10.5, 600, 1.4)));
      lineL(v_.issueDateTime, n);
      if (!v_.correctionMention.empty()) lineL(v_.correctionMention, f);
      if (!v_.notInvoiceMention.empty()) lineL(v_.notInvoiceMention, f);
    }
    endSection();
    section();
    // The customer line reads "Cliente: " followed by the name or the consumer label.
    lineL("Cliente: " + (v_.customerName.empty() ? std::string(v_.labels->consumer) : v_.customerName), f);
    if (!v_.customerNifLine.empty()) lineL(v_.customerNifLine, n);
    endSection();

    section();
    for (std::size_t i = 0; i < v_.rows.size(); ++i) {
      const auto& r = v_.rows[i];
      // 5 px between items; none before the first.
      if (i) body.h += 5;
      lineL(r.description, f);
      if (!r.note.empty()) line(body, r.note, font(8.5, 400, 1.4), kMuted, w, PANGO_ALIGN_LEFT, 1);
      // The second line of an item reads "quantity x price", with " -discount" appended when there
      // is one.
      std::string qty = r.quantity + " x " + r.price;
      if (!r.discount.empty()) qty += " -" + r.discount;
      const Text total = pen_.text(r.total, n);
      // Quantity and price wrap left of the total with 8 px between them; the total stays on one
      // line, flush right.
      const Text q = pen_.text(qty, n, std::max(0.0, w - total.width - 8));
      body.canvas.text(q, 0, body.h, kMuted);
      body.canvas.text(total, w - total.width, body.h, kInk);
      // Both parts start at the same top, and the taller one ends the item.
      body.h += std::max(q.height, total.height);
    }
    endSection();

    section();
    {
      // The slip has its own total rows and the slip spacing of totals().
      Box t = totals(v_.slipTotalRows, w, true);
      body.canvas.place(std::move(t.canvas), 0, body.h);
      body.h += t.h;
      const Font ex = font(9, 400, 1.4);
      // Exemption texts follow the totals, 6 px apart and in 9 px muted text.
      if (!v_.exemptCodes.empty()) line(body, v_.exemptionLine, ex, kMuted, w, PANGO_ALIGN_LEFT, 6);
      if (!v_.otherTaxExemptions.empty()) line(body, v_.otherTaxExemptions, ex, kMuted, w, PANGO_ALIGN_LEFT, 6);
    }
    endSection();

    if (!v_.bankLines.empty()) {
      section();
      // Bank lines starting with "SWIFT " are left out of the slip as well.
      for (const auto& l : v_.bankLines)
        if (!l.starts_with("SWIFT ")) lineL(l, n);
      endSection();
    }

    // Last section: QR, thanks and foot line, centred 8 px apart, no bottom padding.
    section();
    // The QR, footer and foot line are 8 px apart, with no gap before whichever comes first.
    bool first = true;
    auto gap = [&] {
      if (!first) body.h += 8;
      first = false;
    };
    if (v_.showQr) {
      gap();
      // The QR is centred across the slip width.
      qr(body.canvas, (w - kQrSlip) / 2, body.h, kQrSlip);
      body.h += kQrSlip;
    }
    if (!v_.footer.empty()) {
      gap();
      lineC(v_.footer, font(10.5, 500, 1.4));
    }
    gap();
    // The foot line always prints, centred in muted 8.5 px text, and ends the body.
    line(body, v_.footLine, font(8.5, 400, 1.4), kMuted, w, PANGO_ALIGN_CENTER);

    Box page;
    page.w = receiptWidth;
    // 16 px above the body and 16 px below it.
    page.h = body.h + 32;
    page.canvas.place(std::move(body.canvas), pad, 16);
    stamp(page);
    return page;
  }

  // Borrowed; renderPdf() keeps the values alive for the whole render.
  const PaperValues& v_;
  Pen& pen_;
  // Parsed in the constructor from the document's colour strings; any bad string gives black.
  Palette c_;
  // Overwritten in the constructor from the layout.
  double base_ = 11;
  // Null when the logo field is off or the URL gives no decodable PNG.
  std::shared_ptr<cairo_surface_t> logo_;
};

// ---- Output ----

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius of 0 or less gives a plain rectangle. Otherwise the radius is capped at half the
  // width and height, and four quarter arcs run clockwise from the top-right corner.
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  r = std::min({r, w / 2, h / 2});
  // Starting a new sub-path keeps the first arc from being joined by a line to whatever point came
  // before.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One module becomes one unit after scaling, so the quiet zone and matrix fill op.w exactly. Dark
// runs are filled without antialiasing, then a centred white square gets the emblem.
void drawQr(cairo_t* cr, const Op& op) {
  const QrMatrix& m = *op.qr;
  // The side in modules includes the quiet zone on both sides, which the white background below
  // covers.
  const int side = m.width + 2 * qrQuietZone;
  cairo_save(cr);
  cairo_translate(cr, op.x, op.y);
  cairo_scale(cr, op.w / side, op.w / side);
  // No antialiasing, so adjacent modules join without faint seams at their shared edges.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, side, side);
  cairo_fill(cr);
  // Runs of dark modules along each row: the same squares, a shorter file.
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Module (x, y) is drawn at (x + quiet zone, y + quiet zone).
  for (int y = 0; y < m.width; ++y) {
    for (int x = 0; x < m.width;) {
      if (!m.at(x, y)) {
        ++x;
        continue;
      }
      // `end` stops at the first light module or the row's end, so each run becomes one rectangle.
      int end = x;
      while (end < m.width && m.at(end, y)) ++end;
      cairo_rectangle(cr, x + qrQuietZone, y + qrQuietZone, end - x, 1);
      x = end;
    }
  }
  // A single fill covers every rectangle added to the path.
  cairo_fill(cr);
  // The white square covers 19 % of the side, rounded down to whole modules, centred; for a side
  // of 41 modules it is 7 modules starting at 17.
  const int emblem = static_cast<int>(std::floor(0.19 * side));
  const double offset = (side - emblem) / 2.0;
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Half a module of extra white on each side keeps partly covered modules off the emblem's edge.
  cairo_rectangle(cr, offset - 0.5, offset - 0.5, emblem + 1, emblem + 1);
  cairo_fill(cr);
  // Antialiasing is restored for the emblem image.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (const auto e = agtEmblem()) {
    // The emblem is scaled so its width spans the white square in module units.
    const double scale = emblem / double(cairo_image_surface_get_width(e.get()));
    cairo_translate(cr, offset, offset);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, e.get(), 0, 0);
    cairo_paint(cr);
  }
  // Restoring undoes the translate, scale and source for the ops drawn after this one.
  cairo_restore(cr);
}

// Draws each line itself, i lines down at lineBox spacing with the precomputed baseline, rather
// than with pango's own line spacing, so lines sit where CSS puts them. The line's logical x
// carries pango's alignment, and offset carries the hand-made one.
void drawText(cairo_t* cr, const Op& op) {
  PangoLayout* layout = op.text.layout.get();
  cairo_set_source_rgb(cr, op.color.r, op.color.g, op.color.b);
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  int i = 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    // pango_cairo_show_layout_line takes the current point as the line's baseline origin.
    cairo_move_to(cr, op.x + op.text.offset + logical.x / double(PANGO_SCALE), op.y + i * op.text.lineBox + op.text.baseline);
    pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(it));
    ++i;
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
}

// A rotated op is turned about the centre of its box, and the saved state is restored afterwards.
void draw(cairo_t* cr, const Op& op) {
  const bool rotated = op.rotate != 0;
  if (rotated) {
    cairo_save(cr);
    cairo_translate(cr, op.x + op.w / 2, op.y + op.h / 2);
    cairo_rotate(cr, op.rotate);
    cairo_translate(cr, -(op.x + op.w / 2), -(op.y + op.h / 2));
  }
  switch (op.kind) {
    case Op::Kind::fill:
      cairo_set_source_rgb(cr, op.color.r, op.color.g, op.color.b);
      roundedRect(cr, op.x, op.y, op.w, op.h, op.radius);
      cairo_fill(cr);
      break;
    case Op::Kind::stroke:
      cairo_set_source_rgb(cr, op.color.r, op.color.g, op.color.b);
      cairo_set_line_width(cr, op.lineWidth);
      if (op.dashed) {
        // The dashes and gaps are each three times the line width: a 1 px rule gives 3 px on, 3 px
        // off.
        const double dash[] = {3 * op.lineWidth, 3 * op.lineWidth};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, op.x, op.y);
        cairo_line_to(cr, op.x + op.w, op.y);
      } else {
        // A frame is the rounded outline of the op box.
        roundedRect(cr, op.x, op.y, op.w, op.h, op.radius);
      }
      cairo_stroke(cr);
      // The dash is cleared after every stroke, so a later solid stroke cannot inherit it.
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
    case Op::Kind::text:
      if (rotated) {
        // The text's box was widened to the stamp's inner box: centre the line in it.
        Op centred = op;
        // The copy is centred within the widened box that stamp() set, then drawn at that place.
        centred.x = op.x + (op.w - op.text.width) / 2;
        centred.y = op.y + (op.h - op.text.height) / 2;
        drawText(cr, centred);
      } else {
        drawText(cr, op);
      }
      break;
    case Op::Kind::qr: drawQr(cr, op); break;
    case Op::Kind::image:
      cairo_save(cr);
      cairo_translate(cr, op.x, op.y);
      // The image is scaled from its pixel size to the op box, so any size source fills w × h.
      cairo_scale(cr, op.w / cairo_image_surface_get_width(op.image.get()), op.h / cairo_image_surface_get_height(op.image.get()));
      cairo_set_source_surface(cr, op.image.get(), 0, 0);
      // GOOD filtering smooths the image when it is scaled.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
      break;
  }
  if (rotated) cairo_restore(cr);
}

// Cairo's write callback: each chunk of the PDF is appended to the std::string passed as closure,
// and it never reports failure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The whole render runs under renderMutex(). The Pen is destroyed before the lock is released,
// since locals go in reverse order of construction.
std::string renderPdf(const PaperValues& values) {
  std::lock_guard lock(renderMutex());
  Pen pen;
  // The temporary PageLayout is gone after this line; the page's ops keep the layouts and images
  // they need alive.
  Box page = PageLayout(values, pen).page();

  // 794 px → 210 mm on A4, 302 px → 80 mm on the till slip; the height follows the content.
  const bool receipt = values.layout == PaperLayout::receipt80;
  // The page width in points: about 595.28 for A4 and 226.77 for the slip.
  const double widthPt = (receipt ? 80 : 210) * kPtPerMm;
  // One px becomes `scale` points: for a 794 px page, 595.28 / 794 is about 0.75.
  const double scale = widthPt / page.w;
  // The height is the laid-out height times the same scale, so the page is exactly as tall as its
  // content.
  const double heightPt = page.h * scale;

  std::string out;
  out.reserve(96 * 1024);  // a page with its fonts; growing by doubling from nothing cost more
  // Every chunk cairo writes goes through appendBytes() into `out`.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &out, widthPt, heightPt);
  cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_5);
  // The PDF title is the type label and full number joined by a space; the author is the legal
  // name.
  const std::string title = values.typeLabel + " " + values.fullNumber;
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, values.legalName.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Nimbora+");
  cairo_t* cr = cairo_create(surface);
  // From here on all coordinates are in px, as the layout produced them.
  cairo_scale(cr, scale, scale);
  // White over the whole page before any op is drawn.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const auto& op : page.canvas.ops) draw(cr, op);
  cairo_show_page(cr);
  // The context's status is read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the file into `out`; the surface's status then reports any
  // failure from that.
  cairo_surface_finish(surface);
  const cairo_status_t surfaceStatus = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // Either failure throws with the context's status if it failed, otherwise the surface's, and the
  // partial output is discarded.
  if (status != CAIRO_STATUS_SUCCESS || surfaceStatus != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("PDF: ") + cairo_status_to_string(status != CAIRO_STATUS_SUCCESS ? status : surfaceStatus));
  return out;
}

// For example, "FT A/12" becomes "FT_A_12.pdf".
std::string pdfFileName(std::string_view fullNumber) {
  // Every run of characters outside A–Z, a–z, 0–9, ".", "_" and "-" becomes one "_".
  std::string name;
  // `run` is true while inside a stretch of replaced characters, so the whole stretch yields a
  // single "_".
  bool run = false;
  for (char c : fullNumber) {
    // Bytes are tested one by one, so each multi-byte UTF-8 character falls inside a replaced run.
    const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
    if (safe) {
      name += c;
      run = false;
    } else if (!run) {
      // A string made only of replaced characters becomes "_", not empty.
      name += '_';
      run = true;
    }
  }
  // Only empty input reaches this fallback.
  if (name.empty()) name = "documento";
  return name + ".pdf";
}

}  // namespace nimbora::output
