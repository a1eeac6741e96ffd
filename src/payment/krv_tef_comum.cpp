/*
 * Turns the text of a card transaction into typed values and back, and moves it between memory and
 * disk. Lines read from a file are taken to UTF-8 and kept in one sorted list; a lookup finds a
 * line by binary search and parses it into a key and a value, whose readings give numbers and
 * dates. The response object keeps that list beside its typed fields, and it must reread the list
 * after the text changes. Unreadable numbers and dates come back as 0 rather than as errors, while
 * file failures raise exceptions. The parameter list at the end is separate and keeps its
 * insertion order.
 */
#include "payment/krv_tef_comum.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/cp1252.h"
#include "core/formato_br.h"

namespace kv::payment {

namespace {

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Strict decimal reading: surrounding blanks and one sign are accepted, but any other character
// rejects the whole text, so "12a" is a failure and not 12. On failure `out` is left untouched,
// which is why callers preset it or ignore it.
bool LerInt(const std::string& s, long long& out) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  if (a == b) return false;
  bool neg = false;
  if (s[a] == '-' || s[a] == '+') neg = s[a++] == '-';
  // Eighteen digits always fit in a long long, so the loop below cannot overflow. Leading zeros
  // count toward the limit.
  if (a == b || b - a > 18) return false;
  long long v = 0;
  for (std::size_t k = a; k < b; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// Expects digits only and a string long enough for `pos`, since `std::stoi` throws on an empty or
// non-numeric piece. Callers pass the output of SoDigitos after checking its length.
int Num(const std::string& d, std::size_t pos, std::size_t n) { return std::stoi(d.substr(pos, n)); }

// An impossible date or time, such as 31/02, gives 0, the value for "none". Hours, minutes and
// seconds are checked only upward because callers build them from plain digits, which cannot be
// negative.
double DataDe(int ano, int mes, int dia, int h = 0, int m = 0, int s = 0) {
  QDate d(ano, mes, dia);
  if (!d.isValid() || h > 23 || m > 59 || s > 59) return 0;
  return core::DateTimeToDouble(QDateTime(d, QTime(h, m, s)));
}

int AnoCorrente() { return QDate::currentDate().year(); }

// Case-insensitive order of whole lines.
inline unsigned char Minuscula(char c) {
  // Only A to Z are folded, whatever the locale, so the bytes of accented UTF-8 characters keep
  // their value. The unsigned type makes them sort above ASCII.
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}
// The list is sorted, searched and deduplicated with this one order; changing it in one place only
// would break the binary searches. A text that is the beginning of another sorts before it, which
// AchaLinha relies on.
bool MenorSemCaixa(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Minuscula(a[i]), y = Minuscula(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
bool IguaisSemCaixa(const std::string& a, const std::string& b) { return !MenorSemCaixa(a, b) && !MenorSemCaixa(b, a); }

}  // namespace

// Drops every byte up to the space at both ends, so tabs, line breaks and other control characters
// go too. A text of blanks only becomes empty.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}
std::string UpperAscii(std::string s) {
  // The cast to unsigned char is required: passing a negative char to `std::toupper` is undefined
  // behaviour.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string LowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string SoDigitos(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c >= '0' && c <= '9') r += c;
  return r;
}

std::string EscaparBinario(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  r.reserve(bytes.size());
  for (unsigned char b : bytes) {
    // The byte 0xE7 becomes "\xE7": the high half, 14, picks "E" and the low half picks "7".
    if (b < 32 || b >= 128) {
      r += "\\x";
      r += hex[b >> 4];
      r += hex[b & 15];
    } else {
      r += static_cast<char>(b);
    }
  }
  return r;
}

std::string DesescaparBinario(const std::string& text) {
  std::string r;
  r.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs all four characters. When it is cut short or holds a non-hexadecimal digit,
    // the backslash is copied as ordinary text and scanning goes on with the next character.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexVal(text[i + 2]) >= 0 &&
        HexVal(text[i + 3]) >= 0) {
      r += static_cast<char>(HexVal(text[i + 2]) * 16 + HexVal(text[i + 3]));
      // With the loop's own increment this skips the four characters of the escape.
      i += 3;
    } else {
      r += text[i];
    }
  }
  return r;
}

// ---- TKrvInformacao

std::string TKrvInformacao::AsBinary() const {
  // Plain ASCII without escapes reads as it is.
  bool simples = true;
  for (unsigned char c : texto_)
    if (c >= 128 || c == '\\') {
      simples = false;
      break;
    }
  if (simples) return texto_;
  // Going to Windows-1252 first puts typed accents and decoded escapes in the same one-byte
  // encoding, so a single conversion back to UTF-8 serves both. For example "\xE7" becomes the
  // byte E7 and then the UTF-8 pair C3 A7.
  return core::Cp1252ParaUtf8(DesescaparBinario(core::Utf8ParaCp1252(texto_)));
}

int TKrvInformacao::AsInteger() const {
  long long v = 0;
  // A number outside the 32-bit range reads as 0 instead of being truncated, just like an
  // unreadable one.
  if (!LerInt(texto_, v) || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int>(v);
}

long long TKrvInformacao::AsInt64() const {
  long long v = 0;
  return LerInt(texto_, v) ? v : 0;
}

// The decimal places come from FloatDecimalDigits, not from the separators, which are simply
// removed. With 2 digits, "1.234,56" and "123456" both give 1234.56, so the text must carry all
// its decimals: "12,5" reads as 1.25.
double TKrvInformacao::AsFloat() const {
  std::string t = Trim(texto_), d;
  for (char c : t)
    if (c != ',' && c != '.') d += c;
  long long v = 0;
  if (!LerInt(d, v)) return 0;
  double div = 1;
  for (int i = 0; i < FloatDecimalDigits; ++i) div *= 10;
  return static_cast<double>(v) / div;
}

// Reads day, month, year, with or without separators. Digits after the eighth are ignored; fewer
// than eight, once the century is added, give 0.
double TKrvInformacao::AsDate() const {
  std::string d = SoDigitos(texto_);
  // A two-digit year takes the century of the current date: in the 2000s "251224" becomes
  // "25122024".
  if (d.size() == 6) d.insert(4, std::to_string(AnoCorrente()).substr(0, 2));
  if (d.size() < 8) return 0;
  return DataDe(Num(d, 4, 4), Num(d, 2, 2), Num(d, 0, 2));
}

// Returns a fraction of a day: "060000" is 21600 / 86400 = 0.25. Midnight is 0, the same result as
// an unreadable time.
double TKrvInformacao::AsTime() const {
  std::string d = SoDigitos(texto_);
  if (d.size() < 6) return 0;
  int h = Num(d, 0, 2), m = Num(d, 2, 2), s = Num(d, 4, 2);
  if (h > 23 || m > 59 || s > 59) return 0;
  return (h * 3600 + m * 60 + s) / 86400.0;
}

// Reads day, month, hour, minute, second. The text holds no year, so the clock supplies it at the
// moment of reading: "2512143000" is 25 December, 14:30:00, of the current year.
double TKrvInformacao::AsTimeStamp() const {
  std::string d = SoDigitos(texto_);
  if (d.size() < 10) return 0;
  return DataDe(AnoCorrente(), Num(d, 2, 2), Num(d, 0, 2), Num(d, 4, 2), Num(d, 6, 2), Num(d, 8, 2));
}

// Year-first layout of fourteen digits; separators are dropped, so "2024-12-25 14:30:00" works as
// well.
double TKrvInformacao::AsTimeStampSQL() const {
  std::string d = SoDigitos(texto_);
  if (d.size() < 14) return 0;
  return DataDe(Num(d, 0, 4), Num(d, 4, 2), Num(d, 6, 2), Num(d, 8, 2), Num(d, 10, 2), Num(d, 12, 2));
}

// ---- TKrvTEFLinha

std::string ChaveTEF(int identificacao, int sequencia) {
  // Pads to at least three digits and never cuts: 2 gives "002", 1234 stays "1234", and the sign
  // of -5 goes in front, as "-005".
  auto pad3 = [](int v) {
    std::string t = std::to_string(v < 0 ? -v : v);
    if (t.size() < 3) t.insert(0, 3 - t.size(), '0');
    return v < 0 ? "-" + t : t;
  };
  return pad3(identificacao) + "-" + pad3(sequencia);
}

std::string TKrvTEFLinha::Linha() const {
  // The text given to SetLinha wins over the fields. Changing Informacao afterwards does not alter
  // what this returns.
  if (!linha_.empty()) return linha_;
  if (Identificacao != 0) return ChaveTEF(Identificacao, Sequencia) + " = " + Informacao.AsString();
  return "";
}

void TKrvTEFLinha::SetLinha(const std::string& texto) {
  // Setting the same text again keeps the fields as they are, including later changes to them. An
  // empty text always goes on, so it resets the line.
  if (texto == linha_ && !texto.empty()) return;
  linha_ = texto;
  std::size_t p = texto.find(" = ");
  // Accepts a line with an empty value whose final blank was lost, such as "010-000 =".
  if (p == std::string::npos && texto.size() >= 2 && texto.compare(texto.size() - 2, 2, " =") == 0) p = texto.size() - 2;
  if (p == std::string::npos) {
    Informacao.SetAsString("");
    Identificacao = 0;
    Sequencia = 0;
    return;
  }
  std::string chave = texto.substr(0, p);
  // The length test covers that shortened form, where `p + 3` lies past the end and `substr` would
  // throw.
  Informacao.SetAsString(p + 3 <= texto.size() ? texto.substr(p + 3) : "");
  std::size_t traco = chave.find('-');
  // For "002-001" the dash gives position 4, so the number is "002" and the sequence "001". A
  // longer number moves the position: "1234-005" gives 5. Without a dash, or with an earlier one,
  // the split stays at 4.
  std::size_t pos = (traco == std::string::npos) ? 4 : traco + 1;  // 1-based position of the dash
  if (pos <= 4) pos = 4;
  long long id = 0, seq = 0;
  // Keys that are not numeric are allowed; their numbers become 0 while Chave still returns the
  // text.
  if (!LerInt(chave.substr(0, pos - 1), id)) id = 0;
  if (!LerInt(pos < chave.size() ? chave.substr(pos, 3) : std::string(), seq)) seq = 0;
  Identificacao = static_cast<int>(id);
  Sequencia = static_cast<int>(seq);
}

std::string TKrvTEFLinha::Chave() const {
  if (linha_.empty()) return Identificacao != 0 ? ChaveTEF(Identificacao, Sequencia) : std::string();
  std::size_t p = linha_.find(" = ");
  return p == std::string::npos ? std::string() : linha_.substr(0, p);
}

// ---- TKrvTEFArquivo

int TKrvTEFArquivo::AchaLinha(const std::string& chave) const {
  // The lines are sorted, so the lines that begin with the key and " = " sit together from the first
  // line not below that text.
  const std::string pref = chave + " = ";
  // The separator is part of the search text, so a key cannot match a longer key that begins with
  // it. The position is found ignoring case, but the final comparison is exact.
  auto it = std::lower_bound(linhas_.begin(), linhas_.end(), pref, MenorSemCaixa);
  if (it != linhas_.end() && it->compare(0, pref.size(), pref) == 0) return static_cast<int>(it - linhas_.begin());
  return -1;
}

// Compares whole lines, so the same key with another value is not a duplicate here. To replace a
// value use GravaInformacao, which removes the old line first.
void TKrvTEFArquivo::AdicionarLinha(const std::string& linha) {
  auto it = std::lower_bound(linhas_.begin(), linhas_.end(), linha, MenorSemCaixa);
  if (it != linhas_.end() && IguaisSemCaixa(*it, linha)) return;
  linhas_.insert(it, linha);
}

void TKrvTEFArquivo::AdicionarLinhas(std::vector<std::string> linhas) {
  if (!linhas_.empty()) {
    for (const auto& l : linhas) AdicionarLinha(l);
    return;
  }
  // The stable sort keeps equal lines in arrival order, so the first spelling survives, as it
  // would when adding the lines one by one.
  std::stable_sort(linhas.begin(), linhas.end(), MenorSemCaixa);
  linhas.erase(std::unique(linhas.begin(), linhas.end(), IguaisSemCaixa), linhas.end());
  linhas_ = std::move(linhas);
}

// Erases and inserts again instead of editing in place, because the value is part of the sorted
// text. An empty value therefore deletes the key.
void TKrvTEFArquivo::GravaInformacao(const std::string& chave, const std::string& valor) {
  int i = AchaLinha(chave);
  if (i >= 0) linhas_.erase(linhas_.begin() + i);
  if (!valor.empty()) AdicionarLinha(chave + " = " + valor);
}

// Returns a reference to one slot shared with GetLinha, so the next read overwrites it; copy the
// value before reading another key. Changes made through it do not reach the list.
TKrvTEFLinha& TKrvTEFArquivo::LeLinha(const std::string& chave) {
  int i = AchaLinha(chave);
  // A fresh object puts FloatDecimalDigits back to 2, so a setting made for the previous line does
  // not carry over.
  linha_ = TKrvTEFLinha{};
  // A missing key yields a line whose value is a single blank, not an empty text. Its numeric and
  // date readings are 0; use AchaLinha to tell absence apart.
  linha_.SetLinha(i >= 0 ? linhas_[static_cast<std::size_t>(i)] : chave + " =  ");
  return linha_;
}

TKrvTEFLinha& TKrvTEFArquivo::GetLinha(int indice) {
  if (indice < 0 || indice >= Count()) throw std::out_of_range("Índice de linha fora da lista");
  linha_ = TKrvTEFLinha{};
  linha_.SetLinha(linhas_[static_cast<std::size_t>(indice)]);
  return linha_;
}

void TKrvTEFArquivo::GravarArquivo(const std::string& nomeArquivo, bool doFlushToDisk) const {
  // When no such file exists, an empty list still creates an empty one.
  if (linhas_.empty() && ::access(nomeArquivo.c_str(), F_OK) == 0) return;
  std::string dados;
  for (const auto& l : linhas_) dados += core::Utf8ParaCp1252(l) + "\r\n";
  const std::string tmp = nomeArquivo + ".tmp";
  // The temporary file sits beside the target so the rename stays within one filesystem.
  // Truncation discards leftovers of an interrupted run, and the mode lets only the owner read the
  // transaction data.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EKrvTEFArquivo("Não foi possível gravar o arquivo " + nomeArquivo + ": " + std::strerror(errno));
  std::size_t feito = 0;
  while (feito < dados.size()) {
    // A write may take only part of the data, so the loop continues from what was accepted and
    // retries when a signal interrupts it.
    ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before `close` and `unlink`, which may overwrite errno.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw EKrvTEFArquivo("Não foi possível gravar o arquivo " + nomeArquivo + ": " + std::strerror(e));
    }
    feito += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power loss could leave the final
  // name pointing to incomplete content.
  if (doFlushToDisk) ::fsync(fd);
  ::close(fd);
  // Has to be tested before the rename, after which the name always exists.
  const bool novo = ::access(nomeArquivo.c_str(), F_OK) != 0;
  if (::rename(tmp.c_str(), nomeArquivo.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw EKrvTEFArquivo("Não foi possível gravar o arquivo " + nomeArquivo + ": " + std::strerror(e));
  }
  // A new name must reach the folder's entries; a file replaced keeps a complete old or new content
  // whatever the folder holds after a crash.
  if (doFlushToDisk && novo) {
    std::size_t barra = nomeArquivo.find_last_of('/');
    // Keeping the slash makes a file directly under the root give "/" and not an empty folder
    // name.
    std::string pasta = barra == std::string::npos ? "." : nomeArquivo.substr(0, barra + 1);
    int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
}

void TKrvTEFArquivo::LeArquivo(const std::string& nomeArquivo) {
  // The old content goes before the file is opened, so a missing file leaves the list empty as
  // well as raising.
  linhas_.clear();
  std::ifstream in(nomeArquivo, std::ios::binary);
  if (!in) throw EKrvTEFArquivo("Arquivo: " + nomeArquivo + " não encontrado");
  std::string l;
  while (std::getline(in, l)) {
    // Lines ending in LF alone are accepted too.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty()) continue;
    AdicionarLinha(core::Cp1252ParaUtf8(l));
  }
}

// ---- TKrvTEFResp

void TKrvTEFResp::Clear() {
  // A field added to the class must be reset here and copied in CopiarCampos; otherwise a value
  // from the previous transaction survives into the next one.
  Conteudo.Clear();
  Parcelas.clear();
  CorrespBancarios.Clear();
  ImagemComprovante1aVia.clear();
  ImagemComprovante2aVia.clear();
  NFCeSAT.Clear();
  for (std::string* s :
       {&Agencia, &AgenciaDC, &Autenticacao, &ArqRespPendente, &Banco, &Cheque, &ChequeDC, &Conta, &ContaDC, &CMC7,
        &CodigoAutorizacaoTransacao, &CodigoOperadoraCelular, &NomeOperadoraCelular, &NumeroRecargaCelular,
        &DocumentoPessoa, &Finalizacao, &NomeAdministradora, &NSU, &NSUTransacaoCancelada, &Rede, &StatusTransacao,
        &TextoEspecialCliente, &TextoEspecialOperador, &Trailer, &DocumentoVinculado, &Instituicao, &ModalidadePagto,
        &ModalidadePagtoDescrita, &ModalidadePagtoExtenso, &CodigoRedeAutorizada, &SerialPOS, &Estabelecimento,
        &CodigoBandeiraPadrao, &QRCode, &IdCarteiraDigital, &NomeCarteiraDigital, &CodigoPSP, &NSU_TEF, &EndToEndID,
        &arqBackup_, &header_, &pan_, &bin_})
    s->clear();
  // The confirmation flag is reset directly because SetCNFEnviado would write a line into the
  // content just emptied.
  ViaClienteReduzida = Debito = Credito = Voucher = Digitado = Confirmar = Sucesso = cnfEnviado_ = false;
  DataCheque = DataHoraTransacaoCancelada = DataHoraTransacaoComprovante = DataHoraTransacaoHost =
      DataHoraTransacaoLocal = DataPreDatado = DataVencimento = DataEntradaCDC = 0;
  ValorTotal = ValorOriginal = ValorRecargaCelular = Saque = Desconto = TaxaServico = ValorEntradaCDC = 0;
  Moeda = QtdLinhasComprovante = QtdParcelas = TipoTransacao = TipoParcelamento = IdPagamento = IdRespostaFiscal = id_ = 0;
  NumeroLoteTransacao = 0;
  TipoPessoa = ' ';
  ParceladoPor = TKrvTEFRespParceladoPor::parcNenhum;
  TipoOperacao = TKrvTEFRespTipoOperacao::opOutras;
}

void TKrvTEFResp::CopiarCampos(const TKrvTEFResp& o) {
  Conteudo = o.Conteudo;
  Parcelas = o.Parcelas;
  CorrespBancarios = o.CorrespBancarios;
  ImagemComprovante1aVia = o.ImagemComprovante1aVia;
  ImagemComprovante2aVia = o.ImagemComprovante2aVia;
  NFCeSAT = o.NFCeSAT;
  Agencia = o.Agencia; AgenciaDC = o.AgenciaDC; Autenticacao = o.Autenticacao; ArqRespPendente = o.ArqRespPendente;
  Banco = o.Banco; Cheque = o.Cheque; ChequeDC = o.ChequeDC; Conta = o.Conta; ContaDC = o.ContaDC; CMC7 = o.CMC7;
  CodigoAutorizacaoTransacao = o.CodigoAutorizacaoTransacao; CodigoOperadoraCelular = o.CodigoOperadoraCelular;
  NomeOperadoraCelular = o.NomeOperadoraCelular; NumeroRecargaCelular = o.NumeroRecargaCelular;
  DocumentoPessoa = o.DocumentoPessoa; Finalizacao = o.Finalizacao; NomeAdministradora = o.NomeAdministradora;
  NSU = o.NSU; NSUTransacaoCancelada = o.NSUTransacaoCancelada; Rede = o.Rede; StatusTransacao = o.StatusTransacao;
  TextoEspecialCliente = o.TextoEspecialCliente; TextoEspecialOperador = o.TextoEspecialOperador; Trailer = o.Trailer;
  DocumentoVinculado = o.DocumentoVinculado; Instituicao = o.Instituicao; ModalidadePagto = o.ModalidadePagto;
  ModalidadePagtoDescrita = o.ModalidadePagtoDescrita; ModalidadePagtoExtenso = o.ModalidadePagtoExtenso;
  CodigoRedeAutorizada = o.CodigoRedeAutorizada; SerialPOS = o.SerialPOS; Estabelecimento = o.Estabelecimento;
  CodigoBandeiraPadrao = o.CodigoBandeiraPadrao; QRCode = o.QRCode; IdCarteiraDigital = o.IdCarteiraDigital;
  NomeCarteiraDigital = o.NomeCarteiraDigital; CodigoPSP = o.CodigoPSP; NSU_TEF = o.NSU_TEF; EndToEndID = o.EndToEndID;
  arqBackup_ = o.arqBackup_; header_ = o.header_; pan_ = o.pan_; bin_ = o.bin_; cnfEnviado_ = o.cnfEnviado_; id_ = o.id_;
  ViaClienteReduzida = o.ViaClienteReduzida; Debito = o.Debito; Credito = o.Credito; Voucher = o.Voucher;
  Digitado = o.Digitado; Confirmar = o.Confirmar; Sucesso = o.Sucesso;
  DataCheque = o.DataCheque; DataHoraTransacaoCancelada = o.DataHoraTransacaoCancelada;
  DataHoraTransacaoComprovante = o.DataHoraTransacaoComprovante; DataHoraTransacaoHost = o.DataHoraTransacaoHost;
  DataHoraTransacaoLocal = o.DataHoraTransacaoLocal; DataPreDatado = o.DataPreDatado; DataVencimento = o.DataVencimento;
  DataEntradaCDC = o.DataEntradaCDC;
  ValorTotal = o.ValorTotal; ValorOriginal = o.ValorOriginal; ValorRecargaCelular = o.ValorRecargaCelular;
  Saque = o.Saque; Desconto = o.Desconto; TaxaServico = o.TaxaServico; ValorEntradaCDC = o.ValorEntradaCDC;
  Moeda = o.Moeda; QtdLinhasComprovante = o.QtdLinhasComprovante; QtdParcelas = o.QtdParcelas;
  TipoTransacao = o.TipoTransacao; TipoParcelamento = o.TipoParcelamento; IdPagamento = o.IdPagamento;
  IdRespostaFiscal = o.IdRespostaFiscal; NumeroLoteTransacao = o.NumeroLoteTransacao; TipoPessoa = o.TipoPessoa;
  ParceladoPor = o.ParceladoPor; TipoOperacao = o.TipoOperacao;
}

void TKrvTEFResp::Assign(const TKrvTEFResp& origem) {
  if (&origem == this) return;
  // Copying first brings along values that have no line in the content; the virtual call then lets
  // a derived class refresh its fields from the copied text.
  CopiarCampos(origem);
  ConteudoToProperty();
}

void TKrvTEFResp::LeArquivo(const std::string& nomeArquivo) {
  // Runs before the read, so if the file cannot be read the response no longer holds the earlier
  // transaction.
  Clear();
  Conteudo.LeArquivo(nomeArquivo);
  ConteudoToProperty();
}

void TKrvTEFResp::SetCNFEnviado(bool v) {
  Conteudo.GravaInformacao(899, 1, v ? "S" : "N");
  cnfEnviado_ = v;
}

void TKrvTEFResp::SetPAN(const std::string& v) {
  if (v == pan_) return;
  pan_ = Trim(v);
  if (pan_.empty()) return;
  // Derived only while empty: a later PAN does not replace the BIN or the last four digits until
  // Clear.
  if (bin_.empty()) {
    std::string d;
    for (char c : pan_) {
      if (c < '0' || c > '9' || d.size() >= 6) break;
      d += c;
    }
    // "123456******7890" gives "123456". A masked number with fewer leading digits keeps those it
    // has, while a short number without a mask gives no BIN.
    if (d.size() >= 6 || pan_.find('*') != std::string::npos) bin_ = d;
  }
  if (NFCeSAT.UltimosQuatroDigitos.empty()) {
    std::string d;
    // Walks back from the end and stops at the first character that is not a digit, so a number
    // masked at its end gives fewer than four digits or none.
    for (auto it = pan_.rbegin(); it != pan_.rend() && d.size() < 4 && *it >= '0' && *it <= '9'; ++it) d.insert(d.begin(), *it);
    NFCeSAT.UltimosQuatroDigitos = d;
  }
}

void TKrvTEFResp::ProcessarTipoInterno(TKrvTEFLinha& linha) {
  if (linha.Identificacao != 899) return;
  const TKrvInformacao& inf = linha.Informacao;
  switch (linha.Sequencia) {
    case 1: cnfEnviado_ = UpperAscii(inf.AsString()) == "S"; break;
    case 100: header_ = inf.AsString(); break;
    case 101: id_ = inf.AsInteger(); break;
    case 102: DocumentoVinculado = inf.AsString(); break;
    // Accumulates, so processing the same line twice without resetting ValorTotal counts the
    // amount twice.
    case 103: ValorTotal += inf.AsFloat(); break;
    case 104: Rede = inf.AsString(); break;
    // Unlike the flag in sequence 1, this comparison is case-sensitive: "true" reads as false.
    case 105: Confirmar = inf.AsString() == "True"; break;
    case 500: IdPagamento = inf.AsInteger(); break;
    case 501: IdRespostaFiscal = inf.AsInteger(); break;
    case 502: SerialPOS = inf.AsString(); break;
    case 503: Estabelecimento = inf.AsString(); break;
    default: break;
  }
}

// ---- TKrvTEFParametros

std::string TKrvTEFParametros::GetValueInfo(unsigned info) const {
  // The "=" in the prefix keeps code 1 from matching a line of code 12.
  const std::string pref = std::to_string(info) + "=";
  for (const auto& l : Linhas)
    if (l.compare(0, pref.size(), pref) == 0) return l.substr(pref.size());
  return "";
}

void TKrvTEFParametros::SetValueInfo(unsigned info, const std::string& valor) {
  const std::string pref = std::to_string(info) + "=";
  for (auto it = Linhas.begin(); it != Linhas.end(); ++it) {
    if (it->compare(0, pref.size(), pref) == 0) {
      if (valor.empty())
        Linhas.erase(it);
      else
        *it = pref + valor;
      // Leaving at once is needed because `erase` invalidates the iterator. Only the first line
      // with the code is changed.
      return;
    }
  }
  if (!valor.empty()) Linhas.push_back(pref + valor);
}

std::function<void(const char*)>& PontoDeFalhaTef() {
  // One function object for the whole program, created on first use and returned by reference so a
  // caller can install into it. While it is empty, PontoTef does nothing.
  static std::function<void(const char*)> f;
  return f;
}

bool SepararNomeValor(const std::string& linha, std::string& nome, std::string& valor) {
  // The outputs are cleared before `linha` is read, so neither may be the same string as the
  // input.
  nome.clear();
  valor.clear();
  // Later "=" signs stay in the value: "a=b=c" gives "a" and "b=c".
  std::size_t p = linha.find('=');
  if (p == std::string::npos || p == 0) return false;
  nome = linha.substr(0, p);
  valor = linha.substr(p + 1);
  return true;
}

// ---- names

const char* NomeStatusTransacao(TKrvTEFStatusTransacao s) {
  // Indexed by the enum's ordinal, as are the tables below: a member added or moved in an enum
  // needs the same change here, or the names shift and the index may pass the end.
  static const char* n[] = {"tefstsSucessoAutomatico", "tefstsSucessoManual", "tefstsErroImpressao",
                            "tefstsErroDispesador", "tefstsErroEnergia", "tefstsErroDiverso"};
  return n[static_cast<int>(s)];
}
const char* NomeOperacao(TKrvTEFOperacao o) {
  static const char* n[] = {"tefopNenhuma", "tefopPagamento", "tefopAdministrativo", "tefopTesteComunicacao",
                            "tefopVersao", "tefopFechamento", "tefopCancelamento", "tefopReimpressao", "tefopPrePago",
                            "tefopPreAutorizacao", "tefopConsultaSaldo", "tefopConsultaCheque", "tefopPagamentoConta",
                            "tefopRelatResumido", "tefopRelatSintetico", "tefopRelatDetalhado"};
  return n[static_cast<int>(o)];
}
const char* NomeModalidadePagamento(TKrvTEFModalidadePagamento m) {
  static const char* n[] = {"tefmpNaoDefinido", "tefmpCartao", "tefmpDinheiro", "tefmpCheque", "tefmpCarteiraVirtual"};
  return n[static_cast<int>(m)];
}
const char* NomeModalidadeFinanciamento(TKrvTEFModalidadeFinanciamento m) {
  static const char* n[] = {"tefmfNaoDefinido", "tefmfAVista", "tefmfParceladoEmissor",
                            "tefmfParceladoEstabelecimento", "tefmfPredatado", "tefmfCreditoEmissor"};
  return n[static_cast<int>(m)];
}
std::string NomesCartoes(TKrvTEFTiposCartao cartoes) {
  static const char* n[] = {"teftcNaoDefinido", "teftcCredito", "teftcDebito", "teftcVoucher",
                            "teftcFrota", "teftcPrivateLabel", "teftcOutros"};
  std::string r;
  // The bound equals the number of names, so higher bits are ignored. The value 6 has bits 1 and 2
  // set and gives "[ teftcCredito, teftcDebito ]".
  for (int i = 0; i < 7; ++i)
    if (cartoes & (1u << i)) r += (r.empty() ? "" : ", ") + std::string(n[i]);
  return r.empty() ? "[]" : "[ " + r + " ]";
}

}  // namespace kv::payment
