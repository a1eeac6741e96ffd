/*
 * Collects the lines of each load file, spills large lists to temporary files in the target folder
 * and gives GerarArquivos finished temporaries to rename into place. A writer announces a product
 * to Geracao, then builds each line field by field in a Registro bound to one of the lists. A
 * number that does not fit is recorded as a refusal rather than thrown, so one run gathers the
 * faults of all products before GerarArquivos raises them together. Line positions are counted
 * from the start of the file, flushed part included, which lets duplicates be found after a flush.
 * Finalizar must follow the last line of a list.
 */
#include "scales/krv_carga_bal_geracao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kv::scales::geracao {

namespace {

bool Mgv(TKrvCargaBalModelo m) {
  return m == modToledoMGV5 || m == modToledoMGV6 || m == modToledoMGV7 || m == modToledoMGV5Ver1 ||
         m == modTriunfoRdc429;
}

}  // namespace

// An empty name means the format has no such file. The constructor then leaves the list without a
// destination, and its lines stay in memory.
const char* NomeArquivo(TKrvCargaBalModelo m, Lista lista) {
  const bool mgv = Mgv(m);
  switch (lista) {
    case lItens:
      if (m == modFilizola) return "CADTXT.TXT";
      if (m == modToledo) return "TXITENS.TXT";
      if (m == modUrano || m == modUranoS || m == modUranoURF32) return "PRODUTOS.TXT";
      if (m == modRamuza) return "RAMUZA_ORIGINAL.TXT";
      return mgv ? "ITENSMGV.TXT" : "";
    case lDepartamentos:
      return m == modFilizola ? "SETORTXT.TXT" : mgv ? "DEPTO.TXT" : "";
    case lReceitas:
      return m == modFilizola ? "REC_ASS.TXT" : mgv ? "TXINFO.TXT" : m == modUranoURF32 ? "RECEITAS.TXT" : "";
    case lNutricao:
      return m == modFilizola     ? "NUTRI.TXT"
             : mgv                ? "INFNUTRI.TXT"
             : m == modUranoURF32 ? "INFORMACOESNUTRICIONAIS.TXT"
                                  : "";
    case lProdutoNutricao:
      return m == modUranoURF32 ? "PRODUTOSINFORMACOESNUTRICIONAIS.TXT" : "";
    case lProdutoReceita:
      return m == modUranoURF32 ? "PRODUTOSRECEITAS.TXT" : "";
    case lTaras:
      return m == modToledo || mgv ? "TARA.TXT" : "";
    case lFornecedores:
      return mgv ? "TXFORN.TXT" : "";
    case lFracionadores:
      return mgv ? "FRACIONA.TXT" : "";
    case lExtra1:
      return mgv ? "CAMPEXT1.TXT" : "";
    case lExtra2:
      return mgv ? "CAMPEXT2.TXT" : "";
    case lConservacao:
      return mgv ? "CONSERVA.TXT" : "";
    case lTeclas:
      return mgv ? "TXTECLAS.TXT" : "";
    case lOperadores:
      return m == modToledoMGV6 || m == modToledoMGV7 ? "Opecad.txt" : "";
    default:
      return "";
  }
}

namespace {

// Once a list's buffer reaches 1,048,576 bytes it is flushed to the temporary file, which bounds
// the memory a long load takes.
constexpr size_t kLimiteMemoria = 1 << 20;
std::atomic<bool> soNomeados{false};

std::string Causa(int erro) {
  switch (erro) {
    case EACCES:
    case EPERM:
      return "sem permissão de gravação na pasta";
    case ENOSPC:
      return "não há espaço no disco";
    case EDQUOT:
      return "a cota de disco acabou";
    case EROFS:
      return "o disco é somente leitura";
    case ENOENT:
    case ENOTDIR:
      return "a pasta não existe mais";
    case EISDIR:
      return "existe uma pasta com esse nome";
    case EIO:
      return "erro de leitura ou gravação no disco";
    default:
      return "erro do sistema " + std::to_string(erro);
  }
}

// A write may take only part of the data, so the loop goes on from where it stopped, and an
// interrupted call is repeated. On false, errno still holds the cause for the caller.
bool GravarTudo(int fd, const char* dados, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, dados, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    dados += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Keeps the final slash, so a file name can be appended directly: "/dados/TARA.TXT" gives
// "/dados/".
std::string Pasta(const std::string& destino) { return destino.substr(0, destino.rfind('/') + 1); }

}  // namespace

void UsarSoArquivosNomeados(bool sim) { soNomeados = sim; }

// Never returns. The error number arrives as an argument because building the message could change
// errno.
void FalhaArquivo(const std::string& caminho, int erro) {
  throw EKrvCargaBal("Não foi possível gravar o arquivo " + caminho + ": " + Causa(erro) + ".");
}

void Linhas::Adicionar(std::string_view linha) {
  // Reserves once, taking the first line as typical: 1000 products of 169 characters give 1000 ×
  // 171 bytes with CR LF. The cap is the flush limit plus one line, as the buffer is flushed on
  // reaching that limit.
  if (inicios_.empty() && previsao > 0)
    dados_.reserve(std::min(previsao * (linha.size() + 2), kLimiteMemoria + linha.size() + 2));
  inicios_.push_back(gravados_ + dados_.size());
  dados_.append(linha);
  dados_.append("\r\n");
  if (!emMemoria && !destino.empty() && dados_.size() >= kLimiteMemoria) Esvaziar();
}

// Works only for a line still in memory; for a flushed one the subtraction of gravados_ would wrap
// around. The line ends where the next begins, less the two bytes of CR LF. The view is lost when
// the buffer next changes.
std::string_view Linhas::Linha(size_t i) const {
  const uint64_t fim = i + 1 < inicios_.size() ? inicios_[i + 1] : gravados_ + dados_.size();
  return std::string_view(dados_).substr(inicios_[i] - gravados_, fim - inicios_[i] - 2);
}

bool Linhas::IgualA(size_t i, std::string_view linha) {
  const uint64_t fim = i + 1 < inicios_.size() ? inicios_[i + 1] : gravados_ + dados_.size();
  // Folding replaces byte by byte and keeps the length, so different lengths settle the answer
  // without reading the disk.
  if (fim - inicios_[i] - 2 != linha.size()) return false;
  // Flushes happen only after a complete line, so a line lies wholly in memory or wholly in the
  // file.
  if (inicios_[i] >= gravados_) return campos::IguaisSemCaixa(Linha(i), linha);
  lida_.resize(linha.size());
  // pread leaves the file position alone, so the next flush still writes at the end.
  const ssize_t n = ::pread(fd_, lida_.data(), lida_.size(), static_cast<off_t>(inicios_[i]));
  if (n != static_cast<ssize_t>(lida_.size())) FalhaArquivo(destino, n < 0 ? errno : EIO);
  return campos::IguaisSemCaixa(lida_, linha);
}

void Linhas::AdicionarUnica(std::string_view linha) {
  dobrada_.assign(linha);
  campos::DobrarNoLugar(dobrada_);
  // Equal hashes only nominate candidates; IgualA compares the text itself, so a collision cannot
  // drop a different line.
  const uint64_t h = std::hash<std::string_view>{}(dobrada_);
  auto [de, ate] = dobradas_.equal_range(h);
  for (auto it = de; it != ate; ++it)
    if (IgualA(it->second, linha)) return;
  // Count() is the index the new line is about to get, so this must run before Adicionar.
  dobradas_.emplace(h, Count());
  Adicionar(linha);
}

// Puts the other list's lines first and moves this list's starts by their size: after 60 bytes, a
// line at 0 starts at 60. Only buffered bytes are joined, so neither list may have been flushed.
void Linhas::Preceder(const Linhas& antes) {
  std::vector<uint64_t> inicios = antes.inicios_;
  inicios.reserve(antes.inicios_.size() + inicios_.size());
  for (uint64_t i : inicios_) inicios.push_back(i + antes.dados_.size());
  dados_.insert(0, antes.dados_);
  inicios_ = std::move(inicios);
  // The stored indexes no longer match the shifted lines. Later calls to AdicionarUnica therefore
  // do not see the lines already here.
  dobradas_.clear();
}

// An unnamed file in the folder: nothing is left behind when the generation fails, whatever happens
// to the folder meanwhile. Where the file system has no unnamed files, a hidden temporary name.
void Linhas::Abrir() {
  const std::string pasta = Pasta(destino);
  if (!soNomeados) {
    // Opened for reading too, because IgualA reads flushed lines back.
    fd_ = ::open(pasta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd_ >= 0) return;
    // These codes can mean that unnamed files are unsupported here, so the named way is tried. Any
    // other error, such as a full disk, is reported at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FalhaArquivo(destino, errno);
  }
  // Created in the destination folder so that the final rename stays within one file system.
  // mkostemp overwrites the X characters in place, leaving the real name in modelo.
  std::string modelo = pasta + "." + arquivo + ".XXXXXX";
  fd_ = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd_ < 0) FalhaArquivo(destino, errno);
  nomeado_ = modelo;
}

void Linhas::Esvaziar() {
  if (fd_ < 0) Abrir();
  if (!GravarTudo(fd_, dados_.data(), dados_.size())) FalhaArquivo(destino, errno);
  // The count grows by exactly what leaves the buffer, which keeps the starts in inicios_ valid.
  gravados_ += dados_.size();
  dados_.clear();
}

std::string Linhas::Finalizar() {
  // A list that never reached the limit gets its file only here. The mode is set afterwards
  // because the umask may have narrowed it and mkostemp creates files for the owner alone.
  Esvaziar();
  ::fchmod(fd_, 0644);  // an ordinary file of the shop, readable by the scale software
  if (nomeado_.empty()) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    static std::atomic<unsigned> serie{0};
    for (;;) {
      std::string nome =
          Pasta(destino) + "." + arquivo + "." + std::to_string(::getpid()) + "." + std::to_string(serie.fetch_add(1));
      // Linking straight from the descriptor can need a privilege the process lacks; the route
      // through /proc does the same without it.
      int r = ::linkat(fd_, "", AT_FDCWD, nome.c_str(), AT_EMPTY_PATH);
      if (r != 0 && (errno == EPERM || errno == ENOENT) && ::access("/proc/self/fd", F_OK) == 0)
        r = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, nome.c_str(), AT_SYMLINK_FOLLOW);
      if (r == 0) {
        nomeado_ = nome;
        break;
      }
      // A name already taken is not a failure: the loop tries again with the next serial number.
      if (errno != EEXIST) FalhaArquivo(destino, errno);
    }
  }
  const int fd = fd_;
  // Cleared before closing so that Descartar cannot close the same descriptor twice. The close is
  // checked too, since some file systems report a failed write only then.
  fd_ = -1;
  if (::close(fd) != 0) FalhaArquivo(destino, errno);
  return nomeado_;
}

// Can be called repeatedly, as each step clears its own state. An unnamed file disappears on
// closing; a named one has to be unlinked.
void Linhas::Descartar() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!nomeado_.empty()) ::unlink(nomeado_.c_str());
  nomeado_.clear();
}

Geracao::Geracao(TKrvCargaBal& c, TKrvCargaBalModelo m, const std::string& pasta) : carga(c), modelo(m) {
  for (int l = 0; l < kListas; ++l) {
    listas[l].arquivo = NomeArquivo(m, static_cast<Lista>(l));
    if (!pasta.empty() && !listas[l].arquivo.empty()) listas[l].destino = pasta + listas[l].arquivo;
    // The key list is never flushed, whatever its size, so its lines stay reachable through Linha
    // and Preceder.
    listas[l].emMemoria = l == lTeclas;
    listas[l].previsao = static_cast<size_t>(l == lOperadores ? c.Operadores.Count() : c.Produtos.Count());
  }
}

void Geracao::Produto(int indice, const TKrvCargaBalItem& item) {
  indice_ = indice;
  // Keeps only a pointer, so the item must outlive the writing of its records.
  item_ = &item;
}

// Does not throw, so the writer carries on and later faults are gathered as well. Without an
// announced product it records nothing. A repeated reason is kept once per product.
void Geracao::Recusar(const std::string& motivo) {
  if (!item_) return;
  auto& [titulo, motivos] = recusas_[indice_];
  if (titulo.empty()) titulo = "Produto " + std::to_string(item_->Codigo) + " (" + item_->Descricao + ")";
  for (const std::string& m : motivos)
    if (m == motivo) return;
  motivos.push_back(motivo);
}

std::string Geracao::MensagemRecusas() const {
  std::string out;
  for (const auto& [indice, recusa] : recusas_) {
    if (!out.empty()) out += "\n";
    out += recusa.first + ": ";
    for (size_t i = 0; i < recusa.second.size(); ++i) out += (i ? "; " : "") + recusa.second[i];
  }
  return out;
}

void Geracao::ProgressoProduto(int indice, const TKrvCargaBalItem& item) {
  // Leaves early so that no text is built for each product when nobody listens.
  if (!carga.OnProgresso) return;
  char codigo[32];
  std::snprintf(codigo, sizeof codigo, "%6.6d", item.Codigo);
  carga.NotificarProgresso(std::string("Gerando produto ") + codigo + " " + item.Descricao, indice,
                           carga.Produtos.Count());
}

void Geracao::ProgressoOperador(int indice, const TKrvCargaBalOperador& op) {
  carga.NotificarProgresso("Gerando operador " + op.Codigo + " " + op.Nome, indice, carga.Operadores.Count());
}

Registro& Registro::T(std::string_view utf8, size_t w) {
  for (unsigned char c : utf8)
    if (c >= 0x80) return TBytes(campos::Cp1252(utf8), w);
  return TBytes(utf8, w);
}

// Expects bytes already in Windows-1252, so cutting at w never splits a character.
Registro& Registro::TBytes(std::string_view cp, size_t w) {
  const size_t n = std::min(cp.size(), w);
  linha_.append(cp.data(), n);
  linha_.append(w - n, ' ');
  return *this;
}

// Cuts a long text silently, unlike the numeric fields, which refuse.
Registro& Registro::Z(std::string_view utf8, size_t w) {
  linha_ += campos::CompletarEsquerda(campos::Cp1252(utf8), w, '0');
  return *this;
}

void Registro::NaoCabe(const char* campo, size_t w) {
  g_.Recusar(std::string(campo) + " não cabe em " + std::to_string(w) + " dígitos em " + g_[lista_].arquivo);
}

// Fault mended: cut to its leading digits (or written with its minus sign), a number that does not fit
// reaches the scale as another value: the code 1234567 as product 123456, a price of 100000,00 as 10000,00,
// a tare of 12,345 kg as 1,234 kg, so the scale would weigh and price under wrong data. The product is
// refused instead and the message names it with the field and the file.
Registro& Registro::FormatarInteiro(int64_t valor, size_t w, char fill, const char* campo) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(valor));
  // The sign is tested before the width, so a negative number gets its own message. With fill '0'
  // and width 6, 123 becomes "000123"; a refused number leaves six zeros and the following fields
  // keep their columns.
  if (valor < 0) {
    g_.Recusar(std::string(campo) + " não pode ser negativo em " + g_[lista_].arquivo);
    linha_.append(w, fill);
  } else if (static_cast<size_t>(n) > w) {
    NaoCabe(campo, w);
    linha_.append(w, fill);
  } else {
    linha_.append(w - static_cast<size_t>(n), fill);
    linha_.append(buf, static_cast<size_t>(n));
  }
  return *this;
}

// Fault mended as in N: a price pattern cut to its width (1,234,567,89 kept as 1,234,567) would price
// the product wrongly on the scale; the product is refused instead.
Registro& Registro::Ajustado(const std::string& texto, size_t w, const char* campo, char fill) {
  if (texto.size() > w) {
    g_.Recusar(std::string(campo) + " não cabe em " + std::to_string(w) + " caracteres em " + g_[lista_].arquivo);
    linha_.append(w, fill);
  } else {
    linha_.append(w - texto.size(), fill);
    linha_.append(texto);
  }
  return *this;
}

char TipoPesoUnidade(Geracao& g, const TKrvCargaBalItem& item, char peso, char unidade) {
  if (item.Tipo == tpvUnidade) return unidade;
  // An EAN-13 sale type is refused but still yields the weight letter, so the line keeps its width
  // until the generation is rejected.
  if (item.Tipo != tpvPeso) g.Recusar("venda por EAN-13 não existe no formato " + NomeModeloCargaBal(g.modelo));
  return peso;
}

}  // namespace kv::scales::geracao
