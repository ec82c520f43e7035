// Build-time tool: compresses every asset with Brotli and writes the asset table.
//   nimbora_embed_assets <assets dir> <npm-assets.txt> <node_modules dir> <output dir>
// Output: asset_blobs.S (the compressed bytes, pulled in with .incbin) and asset_table.cpp
// (path, sizes and ETag of each entry, sorted by path). Files are rewritten only when their
// content changes, so an unchanged asset set does not recompile anything.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>

namespace fs = std::filesystem;

namespace {

// One asset to embed. sitePath is the key that the table is sorted and checked for duplicates by;
// the bytes come from source on disk, or from content when main builds a sprite.
struct Entry {
  std::string sitePath;
  fs::path source;        // empty when `content` is generated here
  std::string content;
};

// Reads the whole file in binary mode through the stream buffer, so the bytes pass through
// unchanged; a file that cannot be opened throws, and main turns that into exit status 1.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Comparing with the bytes already on disk leaves the file and its timestamp untouched when
// nothing changed, so build steps that depend on it are not rerun.
void writeIfChanged(const fs::path& p, const std::string& content) {
  if (fs::exists(p)) {
    if (readFile(p) == content) return;
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Writes each SHA-256 digest byte as two lowercase hex digits, high nibble first, so the 32-byte
// digest becomes 64 characters; for example, byte 0x3c becomes "3c".
std::string sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Sizes the buffer to Brotli's worst-case bound, then shrinks it to the length the encoder reports
// back through outSize.
std::string compress(const std::string& data) {
  size_t outSize = BrotliEncoderMaxCompressedSize(data.size());
  // The bound is zero when Brotli cannot give one, and falling back to the input size plus 1024
  // still lets compression be attempted.
  if (outSize == 0) outSize = data.size() + 1024;
  std::string out(outSize, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &outSize,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(outSize);
  return out;
}

// The markup inside an icon file's root <svg> element, without comments.
std::string svgInner(const std::string& svg, const fs::path& file) {
  size_t open = svg.find("<svg");
  // start is the '>' that ends the opening <svg ...> tag, so the icon's own attributes are dropped
  // and the symbol wrapper in main supplies the viewBox.
  size_t start = open == std::string::npos ? open : svg.find('>', open);
  size_t end = svg.rfind("</svg>");
  if (start == std::string::npos || end == std::string::npos || end < start) {
    throw std::runtime_error("not an SVG icon: " + file.string());
  }
  std::string inner = svg.substr(start + 1, end - start - 1);
  // Removes every comment; an unterminated "<!--" deletes the rest of the markup.
  for (size_t c; (c = inner.find("<!--")) != std::string::npos;) {
    size_t e = inner.find("-->", c);
    inner.erase(c, e == std::string::npos ? std::string::npos : e + 3 - c);
  }
  std::string out;
  // Drops line breaks, collapses runs of spaces and removes spaces right after '>' or right before
  // '<', so "<g>\n  <path/> </g>" becomes "<g><path/></g>".
  for (char ch : inner) {
    if (ch == '\n' || ch == '\r') continue;
    if (ch == ' ' && (out.empty() || out.back() == ' ' || out.back() == '>')) continue;
    if (ch == '<' && !out.empty() && out.back() == ' ') out.pop_back();
    out += ch;
  }
  return out;
}

// Quotes a string for both the C++ table and the assembler, escaping only quotes and backslashes;
// every other character is copied as it is.
std::string cString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: nimbora_embed_assets <assets> <npm-assets.txt> <node_modules> <out>\n";
    return 2;
  }
  try {
    const fs::path assets = argv[1], npmList = argv[2], nodeModules = argv[3], out = argv[4];
    std::vector<Entry> entries;
    for (const auto& de : fs::recursive_directory_iterator(assets)) {
      if (!de.is_regular_file()) continue;
      const auto rel = fs::relative(de.path(), assets).generic_string();
      // The list file itself and names starting with a dot are never embedded.
      if (rel == "npm-assets.txt" || de.path().filename().string().front() == '.') continue;
      // generic_string gives forward slashes, so "img/a.png" becomes site path "/img/a.png" on
      // every platform.
      entries.push_back({"/" + rel, de.path()});
    }
    std::istringstream list(readFile(npmList));
    std::string line;
    // "sprite <site path> <icon folder> <name>...": the named icons become <symbol id="i-name">
    // elements of one SVG sprite; several lines for the same site path add up.
    std::vector<std::pair<std::string, std::string>> sprites;
    while (std::getline(list, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      std::string site, src;
      // rfind at position 0 tests only for the "sprite " prefix.
      if (line.rfind("sprite ", 0) == 0) {
        std::string keyword, dir, name;
        ls >> keyword >> site >> dir;
        // A linear search keeps sprites in first-seen order, and a later line for the same site
        // path appends its symbols to the existing entry.
        auto it = std::find_if(sprites.begin(), sprites.end(), [&](const auto& p) { return p.first == site; });
        if (it == sprites.end()) {
          sprites.emplace_back(site, "");
          it = sprites.end() - 1;
        }
        while (ls >> name) {
          const fs::path file = nodeModules / dir / (name + ".svg");
          if (!fs::exists(file)) throw std::runtime_error("icon missing (run scripts/setup): " + file.string());
          it->second += "<symbol id=\"i-" + name + "\" viewBox=\"0 0 24 24\">" + svgInner(readFile(file), file) + "</symbol>";
        }
        continue;
      }
      // Other lines are "<site path> <path under node_modules>"; a line with fewer than two words
      // is skipped silently.
      if (!(ls >> site >> src)) continue;
      fs::path source = nodeModules / src;
      if (!fs::exists(source)) throw std::runtime_error("npm asset missing (run scripts/setup): " + source.string());
      entries.push_back({site, source});
    }
    for (auto& [site, symbols] : sprites) {
      entries.push_back({site, {}, "<svg xmlns=\"http://www.w3.org/2000/svg\">" + symbols + "</svg>"});
    }
    // Sorting puts equal site paths next to each other, so the adjacent check below catches every
    // duplicate, such as a file and a sprite that both claim "/icons.svg".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sitePath < b.sitePath; });
    for (size_t i = 1; i < entries.size(); ++i) {
      if (entries[i].sitePath == entries[i - 1].sitePath) throw std::runtime_error("duplicate asset " + entries[i].sitePath);
    }

    fs::create_directories(out / "blobs");
    std::ostringstream s, table;
    s << "/* generated by nimbora_embed_assets */\n\t.section .rodata\n";
    table << "// generated by nimbora_embed_assets\n#include \"client/web/asset_table.hpp\"\n\n";
    // The index i names the assembler symbol, the blob file and the table row, so these three
    // always match for each entry.
    for (size_t i = 0; i < entries.size(); ++i) {
      table << "extern \"C\" const unsigned char nimbora_asset_" << i << "[];\n";
    }
    table << "\nnamespace nimbora::web::assets {\nconst AssetEntry kAssetTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string raw = entries[i].source.empty() ? entries[i].content : readFile(entries[i].source);
      const std::string br = compress(raw);
      const fs::path blob = out / "blobs" / (std::to_string(i) + ".br");
      writeIfChanged(blob, br);
      // The content hash in the assembly text: a changed blob changes this file, so the object
      // that .incbin's it is rebuilt (the build tool cannot see .incbin dependencies).
      s << "/* " << entries[i].sitePath << " " << sha256Hex(raw) << " */\n";
      // The symbol is global so that the table's extern declarations can link to it, and hidden so
      // that it is not exported from the final binary.
      s << "\t.balign 16\n\t.global nimbora_asset_" << i << "\n\t.hidden nimbora_asset_" << i << "\nnimbora_asset_" << i
        << ":\n\t.incbin " << cString(fs::absolute(blob).string()) << "\n";
      // Each row holds the site path, the blob symbol, the compressed size, the raw size and the
      // first 16 hex digits of the raw bytes' SHA-256, which the header names as the ETag.
      table << "  {" << cString(entries[i].sitePath) << ", nimbora_asset_" << i << ", " << br.size() << "u, "
            << raw.size() << "u, " << cString(sha256Hex(raw).substr(0, 16)) << "},\n";
    }
    // This note marks the stack as non-executable, so this object does not make the linker request
    // an executable stack.
    s << "\t.section .note.GNU-stack,\"\",@progbits\n";
    table << "};\nconst unsigned kAssetCount = " << entries.size() << ";\n}  // namespace nimbora::web::assets\n";
    writeIfChanged(out / "asset_blobs.S", s.str());
    writeIfChanged(out / "asset_table.cpp", table.str());
  } catch (const std::exception& e) {
    // Any exception from reading, compressing or writing ends here with status 1, which is
    // distinct from status 2 for wrong usage.
    std::cerr << "nimbora_embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
