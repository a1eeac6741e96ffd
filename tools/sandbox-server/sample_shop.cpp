/*
 * Loads a folder of JSON tables into one object, cuts that object down to a bare company or
 * changes the size of its product catalogue, and draws the pictures its rows name. SampleShop
 * finds its folder through SampleShopDir, so an override must be set before loading; the other
 * shop functions work on the object they are given. Pictures are drawn from the number in their
 * name alone, so a generated product needs only a path in its row and no stored file. The folder
 * override is the one piece of state that callers can change, and a mutex guards it.
 */
#include "sample_shop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#ifndef KV_SANDBOX_SAMPLE_DIR
#define KV_SANDBOX_SAMPLE_DIR ""
#endif

namespace fs = std::filesystem;

namespace kv::sandbox {

using Json = nlohmann::ordered_json;

namespace {

// Guards g_dir, which is read and written only under this lock.
std::mutex g_dirMutex;
// Empty means no override, so setting an empty folder brings back the environment variable and the
// built-in path.
std::string g_dir;

// Reads an id leniently: a fraction is cut toward zero, and null, text or a missing value gives 0.
// Rows without a usable id thus end up together under key 0 in rowsOf.
int64_t IntOf(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return static_cast<int64_t>(v.get<double>());
  return 0;
}

// Columns that name a product, in the tables that hang from one.
bool IsProductReference(const std::string& column) {
  // GenerateCatalogue drops rows by this list. A new table that refers to products needs its
  // column here, or its rows outlive the products they name.
  static const std::set<std::string> kColumns = {
      "pcb_produto_idpk", "prc_produto_pai_idpk", "prc_produto_filho_idpk", "pre_produto_idpk",
      "prf_produto_idpk", "pai_produto_idpk",     "tpe_produto_idpk",       "tpp_produto_idpk"};
  return kColumns.count(column) > 0;
}

std::string Ean13(const std::string& first12) { return first12 + Ean13CheckDigit(first12); }

// --- PNG writer: 8-bit RGB, stored (uncompressed) deflate blocks.

uint32_t Crc32(const unsigned char* data, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  static std::once_flag once;
  // Pictures may be asked for from several threads at once, so the table is filled exactly once
  // before any of them reads it.
  std::call_once(once, [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  });
  // Inverting on entry and again on return gives the CRC that PNG wants, and lets an earlier
  // result be passed in as `crc` to continue over more data.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Writes the most significant byte first, the order PNG uses for its numbers and zlib for its
// closing checksum.
void PutU32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// `type` must have four characters. The length counts the data alone, but the CRC covers the type
// and the data, which is why the two are joined first.
void Chunk(std::string& png, const char* type, const std::string& data) {
  PutU32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  PutU32(png, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

struct Rgb {
  unsigned char r, g, b;
};

// Needs width * height pixels, row by row from the top. Stored blocks make larger files but need
// no compressor, and the same pixels give the same bytes.
std::string EncodePng(int width, int height, const std::vector<Rgb>& pixels) {
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < width; ++x) {
      const Rgb& p = pixels[static_cast<size_t>(y) * width + x];
      raw += static_cast<char>(p.r);
      raw += static_cast<char>(p.g);
      raw += static_cast<char>(p.b);
    }
  }
  // The zlib header: deflate with a 32 KB window. Read as one number, 0x7801 is a multiple of 31,
  // as the format demands.
  std::string z = "\x78\x01";
  // A stored block holds at most 65535 bytes. A 160 by 160 picture has 160 * 481 = 76960 raw bytes
  // and so takes two blocks, of 65535 and 11425. The `pos == 0` test still writes one final block
  // when there is no data.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    size_t len = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + len >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    // The length goes low byte first, unlike the PNG numbers, and is followed by its complement,
    // which decoders check.
    z += static_cast<char>(len & 0xFF);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xFF);
    z += static_cast<char>((~len >> 8) & 0xFF);
    z.append(raw, pos, len);
    pos += len;
    if (last) break;
  }
  // Adler-32 over the raw bytes, not over the blocks. Reading them as unsigned char matters, since
  // a negative value would spoil the sums.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutU32(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  PutU32(ihdr, static_cast<uint32_t>(width));
  PutU32(ihdr, static_cast<uint32_t>(height));
  // The explicit length is needed because the zero bytes would otherwise end the string after two
  // characters.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

// Gives `a` at t = 0 and `b` at t = 1; t must stay within that range for the result to fit a byte.
// Fractions are cut: from 255 to 53 at 0.12 is 230.76, stored as 230.
Rgb Mix(Rgb a, Rgb b, double t) {
  auto m = [t](unsigned char x, unsigned char y) {
    return static_cast<unsigned char>(x + (y - x) * t);
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A package on a tinted background: the colour follows the product id, so each picture differs.
std::string ProductPng(int64_t id) {
  static const Rgb kPalette[] = {{0xE5, 0x39, 0x35}, {0x1E, 0x88, 0xE5}, {0x43, 0xA0, 0x47}, {0xFB, 0x8C, 0x00},
                                 {0x8E, 0x24, 0xAA}, {0x00, 0x89, 0x7B}, {0x6D, 0x4C, 0x41}, {0xC0, 0xCA, 0x33}};
  // Ids eight apart share a colour, such as 1 and 9; the stripes and the bar below also depend on
  // the id. It must not be negative, which SamplePicture ensures.
  const Rgb accent = kPalette[static_cast<size_t>(id) % 8];
  const Rgb white{0xFF, 0xFF, 0xFF};
  const int size = 160;
  std::vector<Rgb> px(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb c = Mix(white, accent, 0.12 + 0.10 * y / size);
      bool inBox = x >= 40 && x < 120 && y >= 24 && y < 140;
      bool inLabel = inBox && y >= 64 && y < 100 && x >= 48 && x < 112;
      // Diagonal bands six pixels wide, one in every five painted lighter; the id shifts where
      // they fall.
      bool stripe = inBox && ((x + y + static_cast<int>(id)) / 6) % 5 == 0;
      if (inBox) c = stripe ? Mix(accent, white, 0.2) : accent;
      // Painted after the box so that the label hides the stripes, and before the bar, which lies
      // on top of it.
      if (inLabel) c = white;
      // The bar is 8 to 48 pixels long: id 7 gives 7 % 6 = 1 and so 16 pixels. The longest ends at
      // x = 104, inside the label.
      if (inLabel && y >= 78 && y < 86 && x >= 56 && x < 56 + 8 * (1 + id % 6)) c = Mix(accent, Rgb{0, 0, 0}, 0.3);
      px[static_cast<size_t>(y) * size + x] = c;
    }
  return EncodePng(size, size, px);
}

// Odd numbers are blue and even ones green, each fading from left to right behind a white disc.
std::string BannerPng(int n) {
  const Rgb from = n % 2 ? Rgb{0x15, 0x65, 0xC0} : Rgb{0x2E, 0x7D, 0x32};
  const Rgb to = n % 2 ? Rgb{0x42, 0xA5, 0xF5} : Rgb{0x9C, 0xCC, 0x65};
  const int w = 480, h = 120;
  std::vector<Rgb> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = Mix(from, to, static_cast<double>(x) / w);
      int dx = x - 400, dy = y - 60;
      if (dx * dx + dy * dy < 40 * 40) c = Rgb{0xFF, 0xFF, 0xFF};
      px[static_cast<size_t>(y) * w + x] = c;
    }
  return EncodePng(w, h, px);
}

// The number in "<prefix><digits>.png", or -1.
int64_t NumberIn(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".png";
  // The size test comes first, so the prefix and the suffix cannot overlap and at least one
  // character lies between them.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Twelve digits always fit in 64 bits, so stoll cannot throw. Signs and letters are refused,
  // while leading zeros pass: "produto_007.png" gives 7.
  if (digits.empty() || digits.size() > 12 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
  return std::stoll(digits);
}

}  // namespace

std::string SampleShopDir() {
  std::lock_guard lock(g_dirMutex);
  if (!g_dir.empty()) return g_dir;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("KV_SANDBOX_SAMPLE_DIR"); env && *env) return env;
  return KV_SANDBOX_SAMPLE_DIR;
}

// Affects later loads only; a shop already read stays as it is.
void SetSampleShopDir(const std::string& dir) {
  std::lock_guard lock(g_dirMutex);
  g_dir = dir;
}

Json SampleShop() {
  const fs::path dir = SampleShopDir();
  std::vector<fs::path> files;
  // With the error code, a folder that is missing or cannot be opened lists nothing instead of
  // throwing, and so ends in the error below that names it.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
  if (files.empty()) throw std::runtime_error("amostra sem tabelas em " + dir.string());
  // A directory lists its files in no fixed order. Sorting them, with a JSON type that keeps
  // insertion order, gives the same table order on every run.
  std::sort(files.begin(), files.end());
  Json shop = Json::object();
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    // Exceptions are off here, so malformed text yields a discarded value. That is no array, and
    // the check below reports it with the file's name.
    Json rows = Json::parse(in, nullptr, false);
    if (!rows.is_array() || !std::all_of(rows.begin(), rows.end(), [](const Json& r) { return r.is_object(); }))
      throw std::runtime_error("arquivo da amostra inválido: " + file.string());
    shop[file.stem().string()] = std::move(rows);
  }
  return shop;
}

Json MinimalSampleShop(const Json& shop) {
  Json out = Json::object();
  for (const char* t : {"empresa_ramo_atividade", "empresa", "empresa_slug"})
    if (shop.contains(t)) out[t] = shop[t];
  // A row without the id column compares as null and is left out.
  auto login = [](const Json& id) { return id == kOperatorId || id == kSupervisorId; };
  // Created before the search, so the table exists as an empty array even when no user matches.
  out["usuario"] = Json::array();
  for (const Json& u : shop.value("usuario", Json::array()))
    if (login(u.value("usu_idpk", Json()))) out["usuario"].push_back(u);
  out["usuario_empresa"] = Json::array();
  for (const Json& l : shop.value("usuario_empresa", Json::array()))
    if (login(l.value("use_usuario_idpk", Json()))) out["usuario_empresa"].push_back(l);
  return out;
}

// Digits at even indexes weigh 1 and those at odd indexes 3. For "789800000301" the sum is 16 + 60
// = 76, so the check digit is 4. The outer modulo turns 10 into 0 when the sum is a multiple of
// ten. The input must be digits only.
char Ean13CheckDigit(const std::string& first12) {
  int sum = 0;
  for (size_t i = 0; i < first12.size() && i < 12; ++i) sum += (first12[i] - '0') * (i % 2 ? 3 : 1);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Works in a fixed order: pick the products to keep, copy their package rows, drop rows of the
// others, then append the copies and put the new list in place. A negative size counts as zero and
// leaves no products.
void GenerateCatalogue(Json& shop, int products) {
  if (products < 0) products = 0;
  Json base = shop.value("produto", Json::array());
  Json produtos = Json::array();
  std::set<int64_t> kept;
  for (size_t i = 0; i < base.size() && static_cast<int>(i) < products; ++i) {
    produtos.push_back(base[i]);
    kept.insert(IntOf(base[i]["pro_idpk"]));
  }

  // Rows of the child tables, by the product they hang from.
  auto rowsOf = [&](const char* table, const char* column) {
    // Holds copies of the rows, because the table they come from is filtered and then grown while
    // the copies are still in use.
    std::map<int64_t, std::vector<Json>> out;
    for (const Json& r : shop.value(table, Json::array())) out[IntOf(r.value(column, Json()))].push_back(r);
    return out;
  };
  auto pacotes = rowsOf("produto_pacote_barra", "pcb_produto_idpk");

  // Drop whatever names a product that is not kept.
  for (auto it = shop.begin(); it != shop.end(); ++it) {
    // Left alone here because the whole table is replaced at the end.
    if (it.key() == "produto") continue;
    Json filtered = Json::array();
    for (Json& row : it.value()) {
      bool keep = true;
      for (auto c = row.begin(); c != row.end() && keep; ++c)
        if (IsProductReference(c.key()) && c.value().is_number() && !kept.count(IntOf(c.value()))) keep = false;
      if (keep) filtered.push_back(std::move(row));
    }
    it.value() = std::move(filtered);
  }

  // Takes the highest id of the whole sample, not just of the kept products, so a new id cannot
  // repeat one of the sample's.
  int64_t maxId = 0, maxPacote = 0;
  for (const Json& p : base) maxId = std::max(maxId, IntOf(p["pro_idpk"]));
  for (const Json& r : shop["produto_pacote_barra"]) maxPacote = std::max(maxPacote, IntOf(r["pcb_idpk"]));
  int64_t nextId = maxId + 1, nextPacote = maxPacote + 1;

  // Does nothing when the sample alone fills the size. An empty sample has no models, and the test
  // for it also keeps the modulo below from dividing by zero.
  for (int k = static_cast<int>(produtos.size()); k < products && !base.empty(); ++k) {
    // Goes round the sample in order. With 300 models, k = 300 copies the first one as "Linha 2"
    // and k = 600 copies it again as "Linha 3".
    const Json& modelo = base[static_cast<size_t>(k) % base.size()];
    const int64_t id = nextId++;
    Json p = modelo;
    p["pro_idpk"] = id;
    p["pro_codigo_interno"] = id;
    p["pro_sku"] = "SKU-" + std::to_string(id);
    p["pro_tipo"] = "S";  // a copy of a kit has no parts of its own
    p["pro_usa_balanca"] = 0;
    p["pro_balanca_validade"] = 0;
    p["pro_descricao"] = modelo.value("pro_descricao", "") + " - Linha " + std::to_string(k / base.size() + 1);
    char digits[16];
    // The modulo holds the number to eight digits, so the text is twelve long and fits the buffer:
    // id 301 gives 789800000301, then 7898000003014 with its check digit.
    std::snprintf(digits, sizeof digits, "7898%08lld", static_cast<long long>(id % 100000000));
    p["pro_cod_barra"] = Ean13(digits);
    p["pro_fiscal_ceantrib"] = p["pro_cod_barra"];
    produtos.push_back(std::move(p));
    // The stock row reuses the product's id as its own. The quantity follows the id, so it is
    // repeatable: 301 gives 61, and 480 gives 0, a product out of stock.
    shop["produto_estoque"].push_back({{"pre_idpk", id},
                                      {"pre_empresa_idpk", kSampleCompany},
                                      {"pre_produto_idpk", id},
                                      {"pre_estoque_inicial", 100.0},
                                      {"pre_estoque_atual", static_cast<double>(id % 240)},
                                      {"pre_estoque_reservado", 0.0},
                                      {"pre_estoque_disponivel", static_cast<double>(id % 240)}});
    // One copy in ten gets a picture row, such as 301 and 311. SamplePicture must accept the name
    // written here.
    if (id % 10 == 1)
      shop["produto_foto"].push_back({{"prf_idpk", id},
                                     {"prf_empresa_idpk", kSampleCompany},
                                     {"prf_produto_idpk", id},
                                     {"prf_foto_path", "/arquivos/produto_fotos/produto_" + std::to_string(id) + ".png"},
                                     {"prf_descricao", "Foto principal"},
                                     {"prf_foto_principal", 1}});
    // Looked up by the model's id, since the copy has no packages yet. Each package then gets an
    // id and a barcode of its own.
    auto pk = pacotes.find(IntOf(modelo["pro_idpk"]));
    if (pk != pacotes.end())
      for (const Json& modeloPacote : pk->second) {
        Json r = modeloPacote;
        const int64_t pid = nextPacote++;
        r["pcb_idpk"] = pid;
        r["pcb_produto_idpk"] = id;
        // The prefix differs from the products' 7898, so a generated package and a generated
        // product cannot share a barcode even when their ids are equal.
        std::snprintf(digits, sizeof digits, "7897%08lld", static_cast<long long>(pid % 100000000));
        r["pcb_cod_barra"] = Ean13(digits);
        shop["produto_pacote_barra"].push_back(std::move(r));
      }
  }
  shop["produto"] = std::move(produtos);
}

std::optional<std::string> SamplePicture(const std::string& bucket, const std::string& name) {
  if (bucket == "produto_fotos") {
    int64_t id = NumberIn(name, "produto_");
    // Refuses 0 as well as the -1 that NumberIn gives for a name of another form.
    if (id > 0) return ProductPng(id);
  } else if (bucket == "banner") {
    int64_t n = NumberIn(name, "banner_");
    if (n > 0 && n < 100) return BannerPng(static_cast<int>(n));
  }
  return std::nullopt;
}

}  // namespace kv::sandbox
