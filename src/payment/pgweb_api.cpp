/*
 * Drives the PGWebLib shared library: resolves its functions at run time, starts it and runs one
 * transaction at a time. IniciarTransacao opens a transaction and sends its parameters;
 * ExecutarTransacao then loops on the library, turns each datum it requests into a menu, a typed
 * field or a PIN pad step, and leaves the results in DadosDaTransacao. FinalizarTransacao confirms
 * or reverses afterwards. Texts are UTF-8 inside and Windows-1252 at the library's border. A timer
 * thread schedules the library's idle processing, which the chamadas_ lock and the emTransacao_
 * flag keep out of a running transaction.
 */
#include "payment/pgweb_api.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/cp1252.h"
#include "core/data_folder.h"
#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "core/validacao.h"

namespace kv::payment {

namespace {

// Inicializar refuses a library older than this, comparing part by part as numbers.
constexpr const char* kVersaoMinima = "0004.0000.0082.0003";
// The library is loaded from a Linux shared object here; the Windows build of the library is a DLL.
constexpr const char* kBibliotecaPadrao = "PGWebLib.so";

std::string Ansi(const std::string& utf8) { return core::Utf8ParaCp1252(utf8); }
// A null pointer becomes an empty text, because building a std::string from null is undefined.
std::string DeAnsi(const char* bytes) { return core::Cp1252ParaUtf8(bytes ? bytes : ""); }
const char* Bool(bool b) { return b ? "True" : "False"; }

// Only a regular file counts, so a folder gives false. stat follows symbolic links, so a link to
// the library file is accepted.
bool ArquivoExiste(const std::string& f) {
  struct stat st {};
  return !f.empty() && ::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Dormir(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Field-by-field numeric comparison of dotted version texts.
int CompararVersao(const std::string& a, const std::string& b) {
  // Missing parts count as zero and leading zeros do not matter: "4.0.82" against
  // "0004.0000.0082.0003" is equal for three parts, then 0 is below 3 and the result is -1. A
  // plain text comparison would put "10" before "9".
  std::vector<long long> va, vb;
  for (auto* p : {&a, &b}) {
    auto& v = (p == &a) ? va : vb;
    std::stringstream ss(*p);
    std::string f;
    while (std::getline(ss, f, '.')) {
      long long n = 0;
      core::TryStrToInt64(Trim(f), n);
      v.push_back(n);
    }
  }
  std::size_t n = std::max(va.size(), vb.size());
  for (std::size_t i = 0; i < n; ++i) {
    long long x = i < va.size() ? va[i] : 0, y = i < vb.size() ? vb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Gives exactly n bytes, cutting or filling with blanks: "ABC" with 5 becomes "ABC" and two
// blanks.
std::string PadCorta(const std::string& s, std::size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

// Makes control bytes readable in the log. The text is converted to Windows-1252 first so that an
// accented letter is a single byte: a carriage return becomes "[CR]" and "é" becomes "[233]".
std::string Traduzir(const std::string& s) {
  static const std::pair<unsigned char, const char*> nomes[] = {
      {0, "[NUL]"}, {1, "[SOH]"}, {2, "[STX]"}, {3, "[ETX]"}, {5, "[ENQ]"},  {6, "[ACK]"},  {8, "[BS]"},  {9, "[TAB]"},
      {10, "[LF]"}, {12, "[FF]"}, {13, "[CR]"}, {17, "[WAK]"}, {21, "[NAK]"}, {27, "[ESC]"}, {28, "[FS]"}, {29, "[GS]"}};
  std::string r;
  const std::string bytes = Ansi(s);
  for (unsigned char b : bytes) {
    if (b >= 32 && b <= 126) {
      r += static_cast<char>(b);
      continue;
    }
    const char* nome = nullptr;
    for (const auto& [c, n] : nomes)
      if (c == b) nome = n;
    r += nome ? std::string(nome) : "[" + std::to_string(b) + "]";
  }
  return r;
}

}  // namespace

// The library's fixed-size fields may be filled to the last byte with no terminator, so reading
// stops at a zero or at tamanho, whichever comes first.
std::string TextoCampo(const char* campo, std::size_t tamanho) {
  std::size_t n = 0;
  while (n < tamanho && campo[n]) ++n;
  return core::Cp1252ParaUtf8(std::string(campo, n));
}

// Indexed by the enum's value: the names must stay in the order of the enum, and a new operation
// needs its name here.
const char* NomeOperacaoPinPad(TKrvTEFPGWebAPIOperacaoPinPad op) {
  static const char* n[] = {"ppGetCard",   "ppGetPIN",   "ppGetData",     "ppGoOnChip",   "ppFinishChip",
                            "ppConfirmData", "ppGenericCMD", "ppDataConfirmation", "ppDisplay", "ppGetUserData",
                            "ppWaitEvent", "ppRemoveCard", "ppGetPINBlock", "ppTestKey",    "ppLerQRCode"};
  return n[static_cast<int>(op)];
}
// Also indexed by the enum's value, so it must follow the enum's order.
const char* NomeTerminalMensagem(TKrvTEFPGWebAPITerminalMensagem t) {
  static const char* n[] = {"tmTodas", "tmOperador", "tmCliente"};
  return n[static_cast<int>(t)];
}

// ---- creation, configuration

TKrvTEFPGWebAPI::TKrvTEFPGWebAPI() : ocioso_(std::make_shared<Ocioso>()) {
  // The thread and the calls it posts each hold this shared state, so it outlives the object if
  // one of those calls runs after the destructor.
  auto estado = ocioso_;
  timerThread_ = std::thread([this, estado] {
    std::unique_lock<std::mutex> l(estado->m);
    while (!estado->fim) {
      // With nothing armed the thread sleeps until signalled. A wake without cause just goes round
      // the loop again.
      if (!estado->armado) {
        estado->cv.wait(l);
        continue;
      }
      // Arming and stopping both change the generation, which ends the wait early. If 300000 ms
      // was armed and 5000 ms replaces it, the predicate sees the new generation and the loop
      // starts over with 5000.
      unsigned g = estado->geracao;
      bool mudou = estado->cv.wait_for(l, std::chrono::milliseconds(estado->intervaloMs),
                                       [&] { return estado->fim || estado->geracao != g; });
      if (mudou) continue;
      // One shot: the timer fires once and stays quiet until it is armed again.
      estado->armado = false;
      // Released while posting, as OnTimerOcioso takes this same mutex through PararTimer.
      l.unlock();
      core::RunOnMainThread(
          [this, estado] {
            // Tested when the call runs on the main thread, which may be after the object was
            // destroyed; the flag lives in the shared state so that it can still be read then.
            if (estado->vivo) OnTimerOcioso();
          },
          false);
      l.lock();
    }
  });
}

TKrvTEFPGWebAPI::~TKrvTEFPGWebAPI() {
  // Removed first, so the shutdown below calls no log handler while the object is going away.
  OnGravarLog = nullptr;
  try {
    DesInicializar();
  } catch (...) {
  }
  // Turns idle calls still queued on the main thread into no-ops.
  ocioso_->vivo = false;
  {
    std::lock_guard<std::mutex> l(ocioso_->m);
    // Set under the mutex so that the thread cannot miss it between testing its condition and
    // going to sleep. The join must follow, since destroying a thread that is still joinable ends
    // the program.
    ocioso_->fim = true;
  }
  ocioso_->cv.notify_all();
  timerThread_.join();
}

// Replaces the time armed before, if there was one; only the latest interval counts.
void TKrvTEFPGWebAPI::ArmarTimer(int ms) {
  {
    std::lock_guard<std::mutex> l(ocioso_->m);
    ocioso_->intervaloMs = ms;
    ocioso_->armado = true;
    ++ocioso_->geracao;
  }
  ocioso_->cv.notify_all();
}

// The changed generation ends a wait in progress without firing it.
void TKrvTEFPGWebAPI::PararTimer() {
  {
    std::lock_guard<std::mutex> l(ocioso_->m);
    ocioso_->armado = false;
    ++ocioso_->geracao;
  }
  ocioso_->cv.notify_all();
}

// Zero means that nothing is armed.
int TKrvTEFPGWebAPI::IntervaloOciosoArmado() const {
  std::lock_guard<std::mutex> l(ocioso_->m);
  return ocioso_->armado ? ocioso_->intervaloMs : 0;
}

void TKrvTEFPGWebAPI::SetDiretorioTrabalho(const std::string& v) {
  if (v == diretorioTrabalho_) return;
  // The library received the folder when it started, so it cannot change until DesInicializar.
  // Inicializar stores it with a final slash; setting the same folder again without the slash
  // counts as a change and raises.
  if (inicializada_) LevantarExcecao("Biblioteca PGWebLib já foi inicializada");
  diretorioTrabalho_ = v;
}
namespace {
// The first n characters (not bytes) of a UTF-8 text, so that an accented letter is never split.
std::string PrimeirosCaracteres(const std::string& v, int n) {
  return QString::fromStdString(v).left(n).toStdString();
}
}  // namespace

// Outer blanks are removed before the cut, so they do not use up part of the limit.
void TKrvTEFPGWebAPI::SetSoftwareHouse(const std::string& v) { softwareHouse_ = PrimeirosCaracteres(Trim(v), 50); }
void TKrvTEFPGWebAPI::SetNomeAplicacao(const std::string& v) { nomeAplicacao_ = PrimeirosCaracteres(Trim(v), 128); }
void TKrvTEFPGWebAPI::SetVersaoAplicacao(const std::string& v) { versaoAplicacao_ = PrimeirosCaracteres(Trim(v), 128); }
void TKrvTEFPGWebAPI::SetNomeEstabelecimento(const std::string& v) {
  nomeEstabelecimento_ = PrimeirosCaracteres(Trim(v), 100);
}
void TKrvTEFPGWebAPI::SetCNPJEstabelecimento(const std::string& v) {
  // Punctuation is dropped before comparing and checking. An empty value is accepted and clears
  // the setting, while an invalid one raises and keeps the previous value.
  std::string d = SoDigitos(v);
  if (d == cnpjEstabelecimento_) return;
  if (!d.empty() && !core::ValidarCnpj(d)) LevantarExcecao("SetCNPJEstabelecimento: CNPJ inválido: " + d);
  cnpjEstabelecimento_ = d;
}
void TKrvTEFPGWebAPI::SetPontoCaptura(const std::string& v) { pontoCaptura_ = SoDigitos(v).substr(0, 11); }

// ---- log and errors

void TKrvTEFPGWebAPI::GravarLog(const std::string& linha, bool traduz) {
  // Returns before the text is translated, so logging costs little when no handler is installed.
  if (!OnGravarLog) return;
  bool tratado = false;
  OnGravarLog(traduz ? Traduzir(linha) : linha, tratado);
}

// Logs before throwing, so that an error swallowed by a catch further up still leaves a trace. It
// never returns, which is why the switch cases that call it carry no break.
void TKrvTEFPGWebAPI::LevantarExcecao(const std::string& msg) {
  GravarLog("EKrvTEFPayGoWeb: " + msg);
  throw EKrvTEFPayGoWeb(msg);
}

// A blank text returns normally, and the caller carries on.
void TKrvTEFPGWebAPI::LevantarSeTexto(const std::string& msg) {
  if (!Trim(msg).empty()) LevantarExcecao(msg);
}

// The library's function pointers are null until they are loaded, so methods that call through
// them pass here first.
void TKrvTEFPGWebAPI::VerificarCarregada() {
  if (!carregada_) LevantarExcecao("Biblioteca PGWebLib ainda NÃO foi carregada");
}

// Gives an empty text when the library has no message, but can raise like any ObterInfo, for
// instance when the library is not started.
std::string TKrvTEFPGWebAPI::ObterUltimoRetorno() { return ObterInfo(PWINFO_RESULTMSG); }

// ---- loading

std::string TKrvTEFPGWebAPI::LibFullName() {
  // PathLib, a folder, wins and is not checked for existence. The environment variable must name
  // the library file itself and counts only if that file exists. Otherwise the bare name is
  // returned, and the system loader searches its usual places.
  if (!PathLib.empty()) {
    std::string p = PathLib;
    if (p.back() != '/') p += '/';
    GravarLog("LibFullName: Usando \"PathLib\" informado pela aplicação: " + p);
    return p + kBibliotecaPadrao;
  }
  const char* var = std::getenv("PathPGWebLib_x64");
  std::string caminho = var ? Trim(var) : std::string();
  if (ArquivoExiste(caminho)) {
    GravarLog("LibFullName: Usando Path da Váriável de Ambiente \"PathPGWebLib_x64\": " + caminho);
    return caminho;
  }
  return kBibliotecaPadrao;
}

// Pairs an export's name with the address of the member that receives it, so one loop can fill
// pointers of different function types.
struct TKrvTEFPGWebAPI::Entrada {
  const char* nome;
  bool obrigatoria;
  void** campo;
};

// All or nothing: when a mandatory export is missing, everything found so far is released before
// the error is raised.
void TKrvTEFPGWebAPI::LoadDLLFunctions() {
  if (carregada_) return;
  libNome_ = LibFullName();
  GravarLog("TKrvTEFPGWebAPI.LoadDLLFunctions - " + libNome_);
  // Hides each member's function type behind void**; the members that are already void* are passed
  // without it.
  auto P = [](auto& f) { return reinterpret_cast<void**>(&f); };
  const Entrada entradas[] = {
      {"PW_iInit", true, P(xPW_iInit)},
      {"PW_iGetResult", true, P(xPW_iGetResult)},
      {"PW_iNewTransac", true, P(xPW_iNewTransac)},
      {"PW_iAddParam", true, P(xPW_iAddParam)},
      {"PW_iExecTransac", true, P(xPW_iExecTransac)},
      {"PW_iConfirmation", true, P(xPW_iConfirmation)},
      {"PW_iIdleProc", true, P(xPW_iIdleProc)},
      {"PW_iGetOperations", true, &xPW_iGetOperations},
      {"PW_iPPEventLoop", true, P(xPW_iPPEventLoop)},
      {"PW_iPPAbort", true, P(xPW_iPPAbort)},
      {"PW_iPPGetCard", true, P(xPW_iPPGetCard)},
      {"PW_iPPGetPIN", true, P(xPW_iPPGetPIN)},
      {"PW_iPPGetData", true, P(xPW_iPPGetData)},
      {"PW_iPPGoOnChip", true, P(xPW_iPPGoOnChip)},
      {"PW_iPPFinishChip", true, P(xPW_iPPFinishChip)},
      {"PW_iPPConfirmData", true, P(xPW_iPPConfirmData)},
      {"PW_iPPGenericCMD", true, P(xPW_iPPGenericCMD)},
      {"PW_iPPDisplay", true, P(xPW_iPPDisplay)},
      {"PW_iPPGetUserData", true, P(xPW_iPPGetUserData)},
      {"PW_iPPWaitEvent", true, &xPW_iPPWaitEvent},
      {"PW_iPPRemoveCard", true, P(xPW_iPPRemoveCard)},
      {"PW_iPPGetPINBlock", false, &xPW_iPPGetPINBlock},
      {"PW_iPPCommTest", false, P(xPW_iPPCommTest)},
      {"PW_iTransactionInquiry", true, &xPW_iTransactionInquiry},
      {"PW_iPPDataConfirmation", false, P(xPW_iPPDataConfirmation)},
      {"PW_iPPTestKey", false, P(xPW_iPPTestKey)},
      {"PW_iWaitConfirmation", false, &xPW_iWaitConfirmation},
      {"PW_iGetOperationsEx", false, &xPW_iGetOperationsEx},
      {"PW_End", false, P(xPW_End)},
      {"PW_iPPLoadImage", false, &xPW_iPPLoadImage},
      {"PW_iPPListImages", false, &xPW_iPPListImages},
      {"PW_iPPDeleteImage", false, &xPW_iPPDeleteImage},
      {"PW_iPPDisplayLoadedImage", false, &xPW_iPPDisplayLoadedImage},
      {"PW_iPPKeepDisplayImage", false, &xPW_iPPKeepDisplayImage},
      {"PW_iPPEndDisplayImage", false, P(xPW_iPPEndDisplayImage)},
      {"PW_iPPSetIdleImage", false, P(xPW_iPPSetIdleImage)},
      {"PW_iPPStartMenu", false, &xPW_iPPStartMenu},
      {"PW_iPPAddMenuOption", false, &xPW_iPPAddMenuOption},
      {"PW_iPPShowMenu", false, &xPW_iPPShowMenu},
      {"PW_iPPEndMenu", false, &xPW_iPPEndMenu},
      {"PW_iSetEnvironment", false, P(xPW_iSetEnvironment)},
  };
  // Changing the table means changing this count. A new entry also needs its pointer cleared in
  // ReleaseDLLFunctions.
  static_assert(sizeof(entradas) / sizeof(entradas[0]) == 41);
  for (const auto& e : entradas) {
    // A pointer that is already set is kept, and its export is not looked up again.
    if (*e.campo) continue;
    GravarLog(std::string("   ") + e.nome);
    if (!handle_) {
      // Opened only when a first pointer is needed. RTLD_NOW resolves the library's own symbols at
      // once, so a missing dependency shows up here and not in the middle of a payment; RTLD_LOCAL
      // keeps its symbols away from the rest of the program.
      handle_ = ::dlopen(libNome_.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle_) {
        const char* erro = ::dlerror();
        // The system loader's own reason, which only this platform gives, follows the export's name.
        GravarLog(std::string("     dlopen: ") + (erro ? erro : "?"));
      }
    }
    void* f = handle_ ? ::dlsym(handle_, e.nome) : nullptr;
    if (!f) {
      if (e.obrigatoria) {
        ReleaseDLLFunctions();
        LevantarExcecao(std::string("Erro ao carregar método \"") + e.nome + "\" da biblioteca: " + libNome_);
      }
      // An optional function stays null, and the code that uses it tests for null before calling.
      GravarLog(std::string("     Método não obrigatório: ") + e.nome + " não encontrado na biblioteca: " + libNome_);
      continue;
    }
    *e.campo = f;
  }
  carregada_ = true;
}

// After dlclose the pointers lead to code that may no longer be mapped, so all are cleared. A
// pointer forgotten here would also be skipped by the next load and keep its old address.
void TKrvTEFPGWebAPI::ReleaseDLLFunctions() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  carregada_ = false;
  xPW_iInit = nullptr; xPW_iGetResult = nullptr; xPW_iNewTransac = nullptr; xPW_iAddParam = nullptr;
  xPW_iExecTransac = nullptr; xPW_iConfirmation = nullptr; xPW_iIdleProc = nullptr; xPW_iGetOperations = nullptr;
  xPW_iPPEventLoop = nullptr; xPW_iPPAbort = nullptr; xPW_iPPGetCard = nullptr; xPW_iPPGetPIN = nullptr;
  xPW_iPPGetData = nullptr; xPW_iPPGoOnChip = nullptr; xPW_iPPFinishChip = nullptr; xPW_iPPConfirmData = nullptr;
  xPW_iPPGenericCMD = nullptr; xPW_iPPDisplay = nullptr; xPW_iPPGetUserData = nullptr; xPW_iPPWaitEvent = nullptr;
  xPW_iPPRemoveCard = nullptr; xPW_iPPGetPINBlock = nullptr; xPW_iPPCommTest = nullptr;
  xPW_iTransactionInquiry = nullptr; xPW_iPPDataConfirmation = nullptr; xPW_iPPTestKey = nullptr;
  xPW_iWaitConfirmation = nullptr; xPW_iGetOperationsEx = nullptr; xPW_End = nullptr; xPW_iPPLoadImage = nullptr;
  xPW_iPPListImages = nullptr; xPW_iPPDeleteImage = nullptr; xPW_iPPDisplayLoadedImage = nullptr;
  xPW_iPPKeepDisplayImage = nullptr; xPW_iPPEndDisplayImage = nullptr; xPW_iPPSetIdleImage = nullptr;
  xPW_iPPStartMenu = nullptr; xPW_iPPAddMenuOption = nullptr; xPW_iPPShowMenu = nullptr; xPW_iPPEndMenu = nullptr;
  xPW_iSetEnvironment = nullptr;
}

// The process environment only: this platform keeps no per-user persistent environment that the
// library reads, and the library sees the variable through the process that loads it.
void TKrvTEFPGWebAPI::SetPermiteAtualiza(bool v) { ::setenv("PGWebLibPermiteAtualiza", v ? "True" : "False", 1); }

// ---- start and end

void TKrvTEFPGWebAPI::Inicializar() {
  // A second call does nothing. The handlers are required up front because the capture code calls
  // OnObtemCampo and OnExibeMenu without testing them.
  if (inicializada_) return;
  GravarLog("TKrvTEFPGWebAPI.Inicializar");
  if (!OnObtemCampo) LevantarExcecao("Evento OnObtemCampo não atribuido");
  if (!OnExibeMenu) LevantarExcecao("Evento OnExibeMenu não atribuido");
  if (!OnExibeMensagem) LevantarExcecao("Evento OnExibeMensagem não atribuido");
  if (!OnAguardaPinPad) LevantarExcecao("Evento OnAguardaPinPad não atribuido");
  // With no handler to draw the QR code at the checkout, it goes to the PIN pad instead of being
  // lost.
  if (!OnExibeQRCode && ExibicaoQRCode == TKrvTEFPGWebAPIExibicaoQRCode::qreExibirNoCheckOut)
    ExibicaoQRCode = TKrvTEFPGWebAPIExibicaoQRCode::qreExibirNoPinPad;

  std::string dir = Trim(diretorioTrabalho_);
  // In the data folder, not the program's (not writable once installed); "tef" in lower case as the
  // charge journal's folder, where devices already keep the library's pending transactions.
  if (dir.empty()) dir = core::DataFolder() + "/tef/PGWeb";
  // The final slash is added before the folder is created and stored, so the path kept here is the
  // very one given to the library.
  if (dir.back() != '/') dir += '/';
  if (!QDir().mkpath(QString::fromStdString(dir))) LevantarExcecao("Falha de gravação no diretório " + dir);
  diretorioTrabalho_ = dir;

  // Set before loading, so the library finds updating refused from its first moment.
  // DesInicializar sets it again from the configured choice once the library is released.
  SetPermiteAtualiza(false);
  LoadDLLFunctions();
  // Read only for the log; the start goes on either way.
  const char* atualiza = std::getenv("PGWebLibAtualiza");
  GravarLog(atualiza && LowerAscii(Trim(atualiza)) == "true" ? "Atualização disponível para PGWebLib"
                                                             : "PGWebLib sem atualização");
  GravarLog("PW_iInit( " + dir + " )");
  int16_t r = xPW_iInit(Ansi(dir).c_str());
  GravarLog("  " + PWRETNome(r));
  if (r == PWRET_WRITERR) LevantarExcecao("Falha de gravação no diretório " + dir);
  // PWRET_INVCALL is let through like PWRET_OK and the start continues; other codes raise.
  if (r != PWRET_OK && r != PWRET_INVCALL) {
    std::string msg = ObterUltimoRetorno();
    // Fault mended: an empty library message would raise an empty error, which callers take for success; the code's name stands in.
    LevantarExcecao(Trim(msg).empty() ? PWRETNome(r) : msg);
  }
  // Must be set before VersaoLib below: that method calls Inicializar while this is false and
  // would recurse, and SetEmTransacao ignores calls until the library counts as started.
  inicializada_ = true;
  SetEmTransacao(false);
  versaoLib_.clear();

  // The version can only be read by running a transaction, so the check comes after the start and
  // not before it.
  const std::string versao = VersaoLib();
  if (CompararVersao(versao, kVersaoMinima) < 0)
    LevantarExcecao("Biblioteca " + libNome_ + " tem versão " + versao + ", inferior a " + kVersaoMinima);

  // Only before installation, since the library refuses a change of environment afterwards. A
  // negative value means that none was chosen, and the library keeps its own.
  if (Ambiente >= 0 && xPW_iSetEnvironment && !EstaInstalado()) DefinirAmbiente(Ambiente);

  if (xPW_iPPSetIdleImage) {
    // The idle screen is an extra: a failure in it does not undo a start that has already
    // succeeded.
    try {
      std::string msg = Trim(MensagemPinPad), img;
      // A message of exactly eight bytes is taken as the name of an image on the PIN pad, so
      // "LOGO0001" goes as an image and not as text.
      if (msg.size() == 8) {
        img = msg;
        msg.clear();
      }
      // Two lines of 16 columns: the software house, then the name and version. A house "ABC" is
      // followed by 13 blanks so that the name begins on the second line.
      if (msg.empty()) msg = PadCorta(softwareHouse_, 16) + PadCorta(nomeAplicacao_ + " " + versaoAplicacao_, 16);
      // The idle text goes through DefinirMensagemPinPad, which trims every text it is given: two blank
      // lines (no house, name or version) therefore go as an empty text, as a blank text of any caller
      // would, rather than as 32 blanks.
      DefinirMensagemPinPad(msg, img);
    } catch (...) {
    }
  }
}

void TKrvTEFPGWebAPI::DesInicializar() {
  // Ending a library that was not started does nothing, so the destructor can call this freely.
  if (!inicializada_) return;
  GravarLog("TKrvTEFPGWebAPI.DesInicializar");
  // Stopped first, so that no idle call falls due while the library is being ended.
  PararTimer();
  if (xPW_End) {
    GravarLog("PW_End");
    xPW_End();
  }
  versaoLib_.clear();
  // Comes after PW_End, whose pointer leads into the library being closed here.
  ReleaseDLLFunctions();
  SetPermiteAtualiza(AtualizaPGWebLibAutomaticamente);
  inicializada_ = false;
  emTransacao_ = false;
}

void TKrvTEFPGWebAPI::DefinirAmbiente(int16_t amb) {
  // The function is optional in the library. Inicializar tests for it beforehand; another caller
  // gets this error.
  if (!xPW_iSetEnvironment) LevantarExcecao("Essa versão da biblioteca não possui o método PW_iSetEnvironment");
  GravarLog("PW_iSetEnvironment( " + std::to_string(amb) + " )");
  int16_t r = xPW_iSetEnvironment(amb);
  GravarLog("  " + PWRETNome(r));
  if (r == PWRET_NOTINST || r == PWRET_DLLNOTINIT) LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
  if (r == PWRET_INVCALL) LevantarExcecao("Biblioteca PGWebLib já foi Instalada");
  if (r != PWRET_OK) LevantarExcecao(PWRETNome(r));
}

void TKrvTEFPGWebAPI::DefinirMensagemPinPad(const std::string& mensagem, const std::string& nomeImagem) {
  VerificarCarregada();
  std::string msg = Trim(mensagem), img = Trim(nomeImagem);
  // An image name is cut or filled to exactly eight bytes, while an empty one stays empty and
  // stands for no image.
  if (!img.empty()) img = PadCorta(img, 8);
  GravarLog("TKrvTEFPGWebAPI.DefinirMensagemPinPad( " + msg + ", " + img + " )");
  if (!xPW_iPPSetIdleImage) LevantarExcecao("Essa versão da biblioteca não possui o método PW_iPPSetIdleImage");
  GravarLog("PW_iPPSetIdleImage( " + msg + ", " + img + " )");
  int16_t r = xPW_iPPSetIdleImage(Ansi(msg).c_str(), Ansi(img).c_str());
  GravarLog("  " + PWRETNome(r));
  if (r == PWRET_OK) return;
  if (r == PWRET_INVPARAM) LevantarExcecao("Parâmetro Inválido");
  if (r == PWRET_NOTINST) LevantarExcecao("É necessário efetuar uma transação de Instalação");
  if (r == PWRET_DLLNOTINIT) LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
  LevantarExcecao(PWRETNome(r));
}

bool TKrvTEFPGWebAPI::EstaInstalado() {
  VerificarCarregada();
  GravarLog("GetEstaInstalado");
  GravarLog("  PW_iNewTransac( " + PWOPERNome(PWOPER_NULL) + " )");
  // Opens a null transaction just to see whether the library complains of not being installed; the
  // abort that follows closes it so that the next one can begin. Any code except PWRET_NOTINST
  // counts as installed.
  int16_t r = xPW_iNewTransac(PWOPER_NULL);
  GravarLog("    " + PWRETNome(r));
  GravarLog("  PW_iPPAbort");
  int16_t a = xPW_iPPAbort();
  GravarLog("    " + PWRETNome(a));
  return r != PWRET_NOTINST;
}

// Runs a whole version transaction the first time and keeps the text. It therefore raises if
// called while another transaction is open. When no text comes back nothing is kept, and the next
// call asks again.
std::string TKrvTEFPGWebAPI::VersaoLib() {
  if (versaoLib_.empty()) {
    if (!inicializada_) Inicializar();
    IniciarTransacao(PWOPER_VERSION);
    ExecutarTransacao();
    // Transaction data are stored escaped, so the value has to be unescaped on the way out.
    versaoLib_ = DesescaparBinario(DadosDaTransacao.GetValueInfo(PWINFO_RESULTMSG));
  }
  return versaoLib_;
}

// Having no data is an ordinary answer and gives an empty text. Failures such as a missing
// installation or transaction raise, so a caller for whom the value is optional needs its own
// catch.
std::string TKrvTEFPGWebAPI::ObterInfo(uint16_t iINFO) {
  VerificarCarregada();
  GravarLog("PW_iGetResult( " + PWINFONome(iINFO) + " )");
  std::vector<char> buf(10240, 0);
  int16_t r = xPW_iGetResult(static_cast<int16_t>(iINFO), buf.data(), static_cast<uint32_t>(buf.size()));
  if (r == PWRET_OK) {
    // The last byte is forced to zero, so the conversion stops inside the buffer even if the
    // library filled it.
    buf.back() = 0;
    std::string v = DeAnsi(buf.data());
    GravarLog("  " + v, true);
    return v;
  }
  GravarLog("  " + PWRETNome(r));
  switch (r) {
    case PWRET_NODATA: return "";
    case PWRET_NOTINST: LevantarExcecao("É necessário efetuar uma transação de Instalação");
    case PWRET_BUFOVFLW: LevantarExcecao("O valor da informação solicitada não cabe no Buffer alocado");
    case PWRET_TRNNOTINIT: LevantarExcecao("Não foi iniciada uma Transação");
    case PWRET_DLLNOTINIT: LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
    default: LevantarExcecao(PWRETNome(r));
  }
}

void TKrvTEFPGWebAPI::ExibirMensagemPinPad(const std::string& msg) {
  VerificarCarregada();
  std::string t = msg;
  // Callers may write a line break as "|": "LINHA 1|LINHA 2" reaches the PIN pad as two lines
  // separated by a carriage return.
  for (auto& c : t)
    if (c == '|') c = '\r';
  GravarLog("PW_iPPDisplay( " + t + " )");
  int16_t r = xPW_iPPDisplay(Ansi(t).c_str());
  GravarLog("  " + PWRETNome(r));
  if (r != PWRET_OK) {
    std::string m = ObterUltimoRetorno();
    // Fault mended: an empty library message would raise an empty error, which callers take for success; the code's name stands in.
    LevantarExcecao(Trim(m).empty() ? PWRETNome(r) : m);
  }
}

void TKrvTEFPGWebAPI::ExibirMensagem(const std::string& msg, TKrvTEFPGWebAPITerminalMensagem terminal, int ms) {
  GravarLog("  OnExibeMensagem( " + msg + ", " + NomeTerminalMensagem(terminal) + ", " + std::to_string(ms) + " )",
            true);
  std::string m = msg;
  // Only one leading carriage return is removed: "\rAPROVADA" is shown as "APROVADA". An empty
  // message still reaches the handler, as that is how a transaction's end clears the screens.
  if (!m.empty() && m[0] == '\r') m.erase(0, 1);
  if (OnExibeMensagem) OnExibeMensagem(m, terminal, ms);
}

// ---- idle processing

void TKrvTEFPGWebAPI::AjustarTempoOcioso(const std::string& tempo) {
  // Takes the time as yyMMddHHmmss and schedules the idle call for it: "250314103000" with the
  // century 20 is 14 March 2025, 10:30:00. Called with no text, it asks the library for the time.
  // A text that does not form a valid date is ignored.
  std::string t = tempo;
  if (t.empty()) {
    // A known time still in the future needs no new query; its timer is already armed.
    if (tempoOcioso_ > 0 && tempoOcioso_ > core::DateTimeToDouble(QDateTime::currentDateTime())) return;
    // Fault mended: this runs as every transaction ends; a library not loaded or refusing the query would
    // raise there and turn a completed card payment into an error. The idle time is then left unarmed.
    if (!carregada_) return;
    try {
      t = Trim(ObterInfo(PWINFO_IDLEPROCTIME));
    } catch (const EKrvTEFErro&) {
      return;
    }
  }
  t = Trim(t);
  if (t.size() < 12) return;
  const std::string d = SoDigitos(t);
  if (d.size() < 12) return;
  // The library sends two digits of the year, so the century is borrowed from today's date.
  const std::string seculo = std::to_string(QDate::currentDate().year()).substr(0, 2);
  QDate data(std::stoi(seculo + d.substr(0, 2)), std::stoi(d.substr(2, 2)), std::stoi(d.substr(4, 2)));
  QTime hora(std::stoi(d.substr(6, 2)), std::stoi(d.substr(8, 2)), std::stoi(d.substr(10, 2)));
  if (!data.isValid() || !hora.isValid()) return;
  const QDateTime quando(data, hora);
  const double valor = core::DateTimeToDouble(quando);
  const qint64 falta = QDateTime::currentDateTime().msecsTo(quando);
  // The time has come or passed: the idle call is made on this thread without going through the
  // timer. The value is stored first, so it is already in place when the call runs.
  if (falta <= 0) {
    tempoOcioso_ = valor;
    OnTimerOcioso();
  } else if (valor != tempoOcioso_) {
    PararTimer();
    // Waits five minutes at most: a time 20 minutes away, 1200000 ms, is armed as 300000. The cap
    // also keeps the conversion to int within range.
    ArmarTimer(static_cast<int>(std::min<qint64>(falta, 300000)));
    tempoOcioso_ = valor;
  }
}

void TKrvTEFPGWebAPI::OnTimerOcioso() {
  // Whether the timer brought us here or a direct call did, the one armed is no longer wanted.
  PararTimer();
  if (!inicializada_ || !xPW_iIdleProc) return;
  // The end of a transaction finds the idle time due while its thread still holds the lock: the call
  // is made by that transaction once the lock is released.
  if (donoChamadas_.load() == std::this_thread::get_id()) {
    ociosoAdiado_ = true;
    return;
  }
  // A transaction on a worker owns the library: the idle call waits for its end, which re-arms it.
  std::unique_lock<std::mutex> trava(chamadas_, std::try_to_lock);
  // The flag is needed besides the lock: a transaction opened by IniciarTransacao but not yet
  // being executed holds no lock, and the idle call must stay out of it too.
  if (!trava.owns_lock() || emTransacao_) {
    GravarLog("PW_iIdleProc adiado: transação em andamento");
    return;
  }
  GravarLog("PW_iIdleProc");
  int16_t r = xPW_iIdleProc();
  GravarLog("  " + PWRETNome(r));
}

// ---- transactions

void TKrvTEFPGWebAPI::SetEmTransacao(bool v) {
  // Acts only on a change and only once the library has started, so repeated calls neither clear
  // the data twice nor repeat the closing steps.
  if (!inicializada_ || emTransacao_ == v) return;
  if (v) {
    emTransacao_ = true;
    // The previous transaction's results stay readable until this moment and are lost when the
    // next one opens.
    DadosDaTransacao.Clear();
    UsouPinPad = false;
  } else {
    // Lowered before the idle time is adjusted, since that may make the idle call at once, and
    // OnTimerOcioso refuses while a transaction is open.
    emTransacao_ = false;
    AjustarTempoOcioso();
    ExibirMensagem("", TKrvTEFPGWebAPITerminalMensagem::tmTodas, -1);
  }
}

// Adds one bit for each capability over a base of 4. With only SuportaSaque and a QR code display
// the result is 4 + 1 + 256 = 261.
uint32_t TKrvTEFPGWebAPI::CapacidadesAutomacao(const TKrvTEFPGWebAPI& a) {
  uint32_t s = 4;
  if (a.SuportaSaque) s += 1;
  if (a.SuportaDesconto) s += 2;
  if (a.SuportaViasDiferenciadas) s += 8;
  if (a.ImprimeViaClienteReduzida) s += 16;
  if (a.UtilizaSaldoTotalVoucher) s += 32;
  if (a.RemocaoCartaoPinPad) s += 64;
  if (a.ExibeMensagemCheckout) s += 128;
  if (a.ExibicaoQRCode != TKrvTEFPGWebAPIExibicaoQRCode::qreNaoSuportado) s += 256;
  return s;
}

// Identifies the application and its capabilities. Every transaction opened here starts with
// these, ahead of the caller's own parameters.
void TKrvTEFPGWebAPI::AdicionarDadosObrigatorios() {
  AdicionarParametro(21, nomeAplicacao_);
  AdicionarParametro(22, versaoAplicacao_);
  AdicionarParametro(23, softwareHouse_);
  AdicionarParametro(36, std::to_string(CapacidadesAutomacao(*this)));
  AdicionarParametro(243, "KrvTEFPGWebAPI 1.0.1");
  // Tells the library where the QR code is to appear, "2" for the checkout and "1" for the PIN
  // pad. With no support nothing is sent.
  if (ExibicaoQRCode == TKrvTEFPGWebAPIExibicaoQRCode::qreExibirNoCheckOut)
    AdicionarParametro(32592, "2");
  else if (ExibicaoQRCode == TKrvTEFPGWebAPIExibicaoQRCode::qreExibirNoPinPad)
    AdicionarParametro(32592, "1");
  AdicionarParametro(108, std::to_string(Idioma));
}

void TKrvTEFPGWebAPI::IniciarTransacao(uint8_t iOPER, const std::vector<std::string>* parametros) {
  VerificarCarregada();
  // One transaction at a time: the caller must finish the open one before starting another.
  if (emTransacao_) LevantarExcecao("Já foi iniciada uma Transação");
  // An image left on the PIN pad is taken down before the transaction needs the display, and its
  // name is forgotten so that this happens once.
  if (!NomeImagemNoPinPad.empty()) {
    if (xPW_iPPEndDisplayImage) {
      GravarLog("PW_iPPEndDisplayImage");
      GravarLog(PWRETNome(xPW_iPPEndDisplayImage()));
    }
    NomeImagemNoPinPad.clear();
  }
  GravarLog("PW_iNewTransac( " + PWOPERNome(iOPER) + " )");
  int16_t r = xPW_iNewTransac(iOPER);
  GravarLog("  " + PWRETNome(r));
  if (r == PWRET_NOTINST) LevantarExcecao("É necessário efetuar uma transação de Instalação");
  if (r == PWRET_DLLNOTINIT) LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
  if (r != PWRET_OK) {
    std::string m = ObterUltimoRetorno();
    // Fault mended: an empty library message would raise an empty error, which callers take for success; the code's name stands in.
    LevantarExcecao(Trim(m).empty() ? PWRETNome(r) : m);
  }
  // Raised before the parameters are sent: if one of them is refused, the clean-up below looks at
  // this flag to know that there is something to reverse.
  SetEmTransacao(true);
  try {
    AdicionarDadosObrigatorios();
    for (const auto& l : ParametrosAdicionais.Linhas) AdicionarParametro(l);
    // These serve one transaction only; cleared after sending, they do not leak into the next.
    ParametrosAdicionais.Clear();
    if (parametros)
      for (const auto& l : *parametros) AdicionarParametro(l);
  } catch (const std::exception& e) {
    // Kept so that the caller receives the original failure and not something met during the
    // clean-up.
    const std::string msg = e.what();
    try {
      EstornarTransacaoEmAndamento();
    } catch (...) {
      // Fault mended: a failed reversal (logged by its own error path) raised here would leave the transaction open for good.
    }
    // The opening failed: the transaction the library opened is aborted, so that it holds none of
    // ours any more and the next one can start.
    GravarLog("PW_iPPAbort");
    GravarLog("  " + PWRETNome(xPW_iPPAbort()));
    SetEmTransacao(false);
    LevantarExcecao(msg);
  }
}

// Returns only when the library accepted the value; any other answer raises, so callers need not
// check a result.
void TKrvTEFPGWebAPI::AdicionarParametro(uint16_t iINFO, const std::string& valor) {
  VerificarCarregada();
  GravarLog("PW_iAddParam( " + PWINFONome(iINFO) + ", " + valor + " )");
  int16_t r = xPW_iAddParam(iINFO, Ansi(valor).c_str());
  GravarLog("  " + PWRETNome(r));
  switch (r) {
    case PWRET_OK: return;
    case PWRET_INVPARAM: LevantarExcecao("Valor " + valor + " Inválido para parâmetro " + PWINFONome(iINFO));
    case PWRET_NOTINST: LevantarExcecao("É necessário efetuar uma transação de Instalação");
    case PWRET_TRNNOTINIT: LevantarExcecao("Não foi iniciada uma Transação");
    case PWRET_DLLNOTINIT: LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
    default: {
      std::string m = ObterUltimoRetorno();
      // Fault mended: an empty library message would raise an empty error, which callers take for success; the code's name stands in.
      LevantarExcecao(Trim(m).empty() ? PWRETNome(r) : m);
    }
  }
}

void TKrvTEFPGWebAPI::AdicionarParametro(const std::string& linha) {
  // Takes a "number=value" line and quietly skips one it cannot use, such as "=5", "abc=1" or
  // "70000=1". The limit of five digits keeps std::stoi in range, and "123=" sends an empty value.
  std::size_t p = linha.find('=');
  if (p == std::string::npos || p == 0) return;
  const std::string nome = linha.substr(0, p);
  if (nome.find_first_not_of("0123456789") != std::string::npos || nome.size() > 5) return;
  int code = std::stoi(nome);
  if (code > 65535) return;
  AdicionarParametro(static_cast<uint16_t>(code), linha.substr(p + 1));
}

// Runs the open transaction to its end and returns true only for PWRET_OK. Most failures do not
// raise: they are shown to the operator and their code is left under key 0 of DadosDaTransacao.
bool TKrvTEFPGWebAPI::ExecutarTransacao() {
  // Fault mended: a due idle time found by this transaction's end was dropped (the lock held here
  // refused the call); it is called once, after the release.
  struct Trava {
    TKrvTEFPGWebAPI& api;
    std::unique_lock<std::mutex> l;
    // The lock is taken first and the owner noted after, so the owner on record is the thread that
    // really holds it.
    explicit Trava(TKrvTEFPGWebAPI& a) : api(a), l(a.chamadas_) { api.donoChamadas_ = std::this_thread::get_id(); }
    ~Trava() {
      // Cleared while the lock is still held; after the release it could wipe the mark of a thread
      // that has just taken over.
      api.donoChamadas_ = std::thread::id();
      l.unlock();
      if (!api.ociosoAdiado_.exchange(false)) return;
      try {
        // The lock is free by now, so the postponed idle call can take it. Its exceptions are
        // swallowed because this is a destructor.
        api.OnTimerOcioso();
      } catch (...) {
      }
    }
  } trava(*this);
  GravarLog("TKrvTEFPGWebAPI.ExecutarTransacao");
  VerificarCarregada();
  UltimoQRCode.clear();
  UsouPinPad = false;
  abortouNaCaptura_ = false;
  // Starts as cancelled, so a failure before the library's first answer cannot pass for success.
  int16_t code = PWRET_CANCEL;
  std::string erro;
  // Fault mended: a capture ended here (cancelled at a prompt, refused or failed) left the
  // transaction open in the library, and the next operation could not start.
  bool abertaNaBiblioteca = false;
  // Common ending for every way out: collect the results, abort what the library still holds open,
  // store the code, then close. The results are read before the abort, while the transaction is
  // still there to be asked.
  auto fim = [&] {
    try {
      ObterDadosDaTransacao();
    } catch (...) {
    }
    // A cancel on the PIN pad has aborted the transaction already.
    if (abertaNaBiblioteca && !abortouNaCaptura_) {
      abertaNaBiblioteca = false;
      GravarLog("PW_iPPAbort");
      GravarLog("  " + PWRETNome(xPW_iPPAbort()));
    }
    // Has to follow ObterDadosDaTransacao, which empties the list before filling it.
    DadosDaTransacao.SetValueInfo(0, std::to_string(code));
    SetEmTransacao(false);
  };
  try {
    try {
      std::string proc = Trim(ObterInfo(PWINFO_PROCESSMSG));
      if (!proc.empty()) ExibirMensagem(proc, TKrvTEFPGWebAPITerminalMensagem::tmCliente, -1);
      std::vector<PW_GetData> dados(11);
      code = PWRET_OK;
      // PWRET_OK keeps the loop going only when it comes from ObterDados, meaning that the data
      // were supplied and the library can be called again. The same code from PW_iExecTransac
      // means finished and leaves through the break.
      while (code == PWRET_OK || code == PWRET_NOTHING || code == PWRET_MOREDATA) {
        // Goes in as the room offered to the library and comes back as the number of data it
        // requests.
        int16_t n = 10;
        GravarLog("PW_iExecTransac()");
        code = xPW_iExecTransac(dados.data(), &n);
        // With these two codes the library is still waiting for us, so the transaction is open on
        // its side. Noted here because ObterDados overwrites the code just below.
        abertaNaBiblioteca = code == PWRET_MOREDATA || code == PWRET_NOTHING;
        GravarLog("  " + PWRETNome(code) + ", NumParams: " + std::to_string(n));
        if (code == PWRET_MOREDATA)
          code = ObterDados(dados.data(), std::min<int16_t>(n, 11));
        else if (code == PWRET_NOTHING)
          Dormir(300);
        else
          break;
      }
      // The payment no longer waits for the QR code: the empty text tells the handler to take it
      // off the screen.
      if (!UltimoQRCode.empty()) {
        UltimoQRCode.clear();
        ExibirQRCode("");
      }
      switch (code) {
        case PWRET_OK: break;
        case PWRET_NOTINST: erro = "É necessário efetuar uma transação de Instalação"; break;
        // For a cancel, the library's own display text says what happened better than a fixed one
        // would.
        case PWRET_CANCEL: erro = ObterInfo(PWINFO_CNCDSPMSG); break;
        case PWRET_TRNNOTINIT: erro = "Não foi iniciada uma Transação"; break;
        case PWRET_DLLNOTINIT: erro = "Biblioteca PGWebLib não foi inicializada"; break;
        case PWRET_NOMANDATORY: erro = "Parâmetros obrigatórios não informados"; break;
        default: erro = ObterUltimoRetorno(); break;
      }
    } catch (const std::exception& e) {
      // A failure during the capture becomes a text, so that it gets the same message and reversal
      // as one reported by the library.
      erro = e.what();
    }
    if (!Trim(erro).empty()) {
      ExibirMensagem(erro, TKrvTEFPGWebAPITerminalMensagem::tmOperador, 5000);
      std::string pp = Trim(ObterInfo(PWINFO_CNCPPMSG));
      if (!pp.empty()) {
        GravarLog("xPW_iPPDisplay( " + pp + " )");
        GravarLog(PWRETNome(xPW_iPPDisplay(Ansi(pp).c_str())));
      }
      // Done while the flag still marks the transaction as open; after fim this call would return
      // without reversing.
      EstornarTransacaoEmAndamento();
      // The library may have finished well and something later failed, such as the QR code
      // handler. The code is changed so that the caller is not told of a success that was just
      // reversed.
      if (code == PWRET_OK) code = PWRET_INVCALL;
    }
  } catch (...) {
    // Errors from the message or the reversal pass through the same ending, so the transaction is
    // not left marked as open.
    fim();
    throw;
  }
  fim();
  // Handled after the ending: the refused transaction is closed by then, and its data, which name
  // the pending one, are already in DadosDaTransacao.
  if (code == PWRET_FROMHOSTPENDTRN) TratarTransacaoPendente();
  return code == PWRET_OK;
}

void TKrvTEFPGWebAPI::ObterDadosDaTransacao() {
  GravarLog("TKrvTEFPGWebAPI.ObterDadosDaTransacao");
  DadosDaTransacao.Clear();
  VerificarCarregada();
  std::vector<char> buf(10240);
  std::string ocioso;
  // Asks for each code that has a name and keeps those with an answer; the library is not asked
  // which ones it filled, so a missing value is normal.
  for (int code = 2; code <= 49040; ++code) {
    if (code == PWINFO_PPINFO || !PWINFOTemNome(code)) continue;
    // Cleared for each code, so that a short value is not followed by remains of a longer one.
    std::fill(buf.begin(), buf.end(), 0);
    int16_t r = xPW_iGetResult(static_cast<int16_t>(static_cast<uint16_t>(code)), buf.data(), 10240);
    if (r != PWRET_OK) continue;
    buf.back() = 0;
    // Escaped so that values with control bytes fit in a "code=value" line; readers undo it with
    // DesescaparBinario.
    const std::string v = EscaparBinario(buf.data());
    GravarLog("  " + PWINFONome(code) + "=" + v);
    DadosDaTransacao.Linhas.push_back(std::to_string(code) + "=" + v);
    if (code == PWINFO_IDLEPROCTIME) ocioso = v;
  }
  // Applied after the list is complete. A time already due leads to an idle call, which is
  // postponed while ExecutarTransacao holds the lock.
  if (!ocioso.empty()) AjustarTempoOcioso(ocioso);
}

void TKrvTEFPGWebAPI::FinalizarTransacao(uint32_t status, const std::string& reqNum, const std::string& locRef,
                                         const std::string& extRef, const std::string& virtMerch,
                                         const std::string& authSyst) {
  // Needs the library loaded but no transaction open, so it can also settle one that ended
  // earlier. The status says whether to confirm or reverse, and the five texts together name the
  // transaction.
  VerificarCarregada();
  GravarLog("PW_iConfirmation( " + PWCNFNome(status) + ", " + reqNum + ", " + locRef + ", " + extRef + ", " +
            virtMerch + ", " + authSyst + " ) ");
  int16_t r = xPW_iConfirmation(status, Ansi(reqNum).c_str(), Ansi(locRef).c_str(), Ansi(extRef).c_str(),
                                Ansi(virtMerch).c_str(), Ansi(authSyst).c_str());
  GravarLog("  " + PWRETNome(r));
  switch (r) {
    case PWRET_OK: return;
    case PWRET_NOTINST: LevantarExcecao("É necessário efetuar uma transação de Instalação");
    case PWRET_DLLNOTINIT: LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
    // The library no longer knows the transaction or it was already settled, so a second
    // confirmation of the same one raises.
    case PWRET_INVALIDTRN:
      LevantarExcecao("A transação informada para confirmação não existe ou já foi confirmada anteriormente");
    default: {
      std::string m = ObterUltimoRetorno();
      // Fault mended: an empty library message would raise an empty error, which callers take for success; the code's name stands in.
      LevantarExcecao(Trim(m).empty() ? PWRETNome(r) : m);
    }
  }
}

void TKrvTEFPGWebAPI::EstornarTransacaoEmAndamento() {
  GravarLog("TKrvTEFPGWebAPI.EstornarTransacaoEmAndamento");
  // The library sets this to "1" when the transaction awaits a confirmation. In any other case
  // there is nothing to undo, and sending a reversal would name nothing.
  if (!emTransacao_ || Trim(ObterInfo(PWINFO_CNFREQ)) != "1") return;
  const std::string req = Trim(ObterInfo(PWINFO_REQNUM)), loc = Trim(ObterInfo(PWINFO_AUTLOCREF)),
                    ext = Trim(ObterInfo(PWINFO_AUTEXTREF)), vm = Trim(ObterInfo(PWINFO_VIRTMERCH)),
                    as = Trim(ObterInfo(PWINFO_AUTHSYST));
  FinalizarTransacao(PWCNF_REV_ABORT, req, loc, ext, vm, as);
}

void TKrvTEFPGWebAPI::TratarTransacaoPendente() {
  // Prefers what was collected at the transaction's end, unescaped, and asks the library only for
  // what is missing there.
  auto ler = [&](uint16_t code) {
    std::string v = DesescaparBinario(DadosDaTransacao.GetValueInfo(code));
    if (v.empty()) v = Trim(ObterInfo(code));
    return v;
  };
  const std::string authSyst = ler(PWINFO_PNDAUTHSYST), virtMerch = ler(PWINFO_PNDVIRTMERCH),
                    reqNum = ler(PWINFO_PNDREQNUM), locRef = ler(PWINFO_PNDAUTLOCREF), extRef = ler(PWINFO_PNDAUTEXTREF);
  // The default is to confirm. An installed handler decides by changing this value; without one,
  // ConfirmarTransacoesPendentesNoHost chooses between confirming and reversing.
  uint32_t status = PWCNF_CNF_MANU_AUT;
  if (OnAvaliarTransacaoPendente)
    OnAvaliarTransacaoPendente(status, reqNum, locRef, extRef, virtMerch, authSyst);
  else if (!ConfirmarTransacoesPendentesNoHost)
    status = PWCNF_REV_MANU_AUT;
  // A handler that sets zero keeps the decision for itself, and nothing is sent from here.
  if (status != 0) FinalizarTransacao(status, reqNum, locRef, extRef, virtMerch, authSyst);
}

int16_t TKrvTEFPGWebAPI::AbortarTransacao() {
  VerificarCarregada();
  GravarLog("PW_iPPAbort");
  int16_t r = xPW_iPPAbort();
  GravarLog(PWRETNome(r));
  if (r == PWRET_OK) {
    // Tells the ending of ExecutarTransacao that the abort was made, so that it is not sent twice.
    // The result is a cancel and not OK, because the callers return it as the outcome of their
    // capture.
    abortouNaCaptura_ = true;
    return PWRET_CANCEL;
  }
  if (r == PWRET_DLLNOTINIT) LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
  if (r == PWRET_PPCOMERR) LevantarExcecao("Falha na comunicação com o PIN-pad.");
  std::string m = ObterUltimoRetorno();
  // Fault mended: an empty library message would raise an empty error, which callers take for success; the code's name stands in.
  LevantarExcecao(Trim(m).empty() ? PWRETNome(r) : m);
}

// ---- data capture

int16_t TKrvTEFPGWebAPI::ObterDados(PW_GetData* dados, int16_t n) {
  GravarLog("TKrvTEFPGWebAPI.ObterDados( " + std::to_string(n) + " )");
  int16_t r = PWRET_OK;
  // Stops at the first datum not obtained, so a cancel at one prompt spares the operator the
  // remaining ones.
  for (int i = 0; i < n && r == PWRET_OK; ++i) {
    const PW_GetData& d = dados[i];
    LogPWGetData(d, i);
    // A value known beforehand answers the datum at once: no message, prompt or repetition
    // follows.
    if (ResponderComParametro(d)) continue;
    const std::string previa = Trim(TextoCampo(d.szMsgPrevia));
    if (!previa.empty()) ExibirMensagem(previa, TKrvTEFPGWebAPITerminalMensagem::tmOperador, 5000);
    // The library may send zero captures, which still means one.
    const int passes = std::max<int>(d.bNumeroCapturas, 1);
    for (int pass = 1; pass <= passes && r == PWRET_OK; ++pass) {
      GravarLog("   Loop:" + std::to_string(pass) + ", TipoDeDado:" + PWDATNome(d.bTipoDeDado));
      using O = TKrvTEFPGWebAPIOperacaoPinPad;
      // PIN pad functions receive the position of the datum in the library's list, not the datum
      // itself.
      const uint16_t idx = static_cast<uint16_t>(i);
      switch (d.bTipoDeDado) {
        case 0: break;
        case 1: r = ObterDadoMenu(d); break;
        case 2:
        case 17: r = ObterDadoDigitado(d); break;
        case 3: r = ObterDadoCartao(d, idx); break;
        case 5: r = ExecutarOperacaoPinPad(idx, O::ppGetData); break;
        case 6: r = ExecutarOperacaoPinPad(idx, O::ppGetPIN); break;
        case 9: r = ExecutarOperacaoPinPad(idx, O::ppGoOnChip); break;
        case 10: r = ExecutarOperacaoPinPad(idx, O::ppFinishChip); break;
        case 11: r = ExecutarOperacaoPinPad(idx, O::ppConfirmData); break;
        case 12: r = ObterDadoCodBarras(d); break;
        case 13:
          // The request to take the card out makes sense only if an earlier step used the PIN pad.
          if (UsouPinPad) {
            ExibirMensagem("REMOVER O CARTAO", TKrvTEFPGWebAPITerminalMensagem::tmTodas, -1);
            UsouPinPad = false;
          }
          r = ExecutarOperacaoPinPad(idx, O::ppRemoveCard);
          break;
        case 14: r = ExecutarOperacaoPinPad(idx, O::ppGenericCMD); break;
        case 16: r = ExecutarOperacaoPinPad(idx, O::ppDataConfirmation); break;
        case 18: r = ObterDadoCheckout(d, false); break;
        case 19: r = ExecutarOperacaoPinPad(idx, O::ppTestKey); break;
        case 20: r = ObterDadoCheckout(d, true); break;
        // Raised and not skipped: without this datum the library would just ask for it again.
        default: LevantarExcecao("Não sei tratar Tipo de Dado: " + std::to_string(d.bTipoDeDado));
      }
    }
  }
  return r;
}

bool TKrvTEFPGWebAPI::ResponderComParametro(const PW_GetData& d) {
  // Only menus and typed entries can be answered by a parameter; PIN pad, card and barcode data
  // always go through their capture.
  if (d.bTipoDeDado != 1 && d.bTipoDeDado != 2 && d.bTipoDeDado != 17) return false;
  std::string resposta;
  const std::string nomeInfo = std::to_string(d.wIdentificador);
  bool achou = false;
  for (const auto& l : ParametrosAdicionais.Linhas) {
    std::string nome, valor;
    std::size_t p = l.find('=');
    // A line without "=" is compared whole, so that a matching but malformed one raises below
    // instead of being passed over. The first matching line decides.
    if ((p == std::string::npos ? l : l.substr(0, p)) != nomeInfo) continue;
    if (!SepararNomeValor(l, nome, valor))
      LevantarExcecao("ParametrosAdicionais: Valor " + l + " é inválido para " + PWINFONome(d.wIdentificador));
    resposta = valor;
    achou = true;
    break;
  }
  // No explicit parameter: the terminal's configuration answers what it knows, and other
  // identifiers are left to the operator.
  if (!achou) {
    switch (d.wIdentificador) {
      case PWINFO_POSID: resposta = pontoCaptura_; break;
      case PWINFO_DESTTCPIP:
        if (!enderecoIP_.empty()) {
          // The default port is also stored, so it stays in the configuration from here on.
          if (portaTCP_.empty()) portaTCP_ = "17502";
          resposta = enderecoIP_ + ":" + portaTCP_;
        }
        break;
      case PWINFO_MERCHCNPJCPF: resposta = SoDigitos(cnpjEstabelecimento_); break;
      case PWINFO_MERCHNAMEPDC: resposta = nomeEstabelecimento_; break;
      // A negative port means that there is no PIN pad.
      case PWINFO_USINGPINPAD: resposta = PortaPinPad < 0 ? "0" : "1"; break;
      case PWINFO_PPCOMMPORT: resposta = std::to_string(PortaPinPad); break;
      default: break;
    }
  }
  // Nothing to say, for instance because the setting was never filled in: the operator will be
  // asked.
  if (resposta.empty()) return false;
  GravarLog("  ParametrosAdicionais");
  // For a menu the value has to be one of those the library offered, compared with the option's
  // value and not with its text.
  if (d.bNumOpcoesMenu > 0) {
    bool valido = false;
    for (int i = 0; i < std::min<int>(d.bNumOpcoesMenu, 40); ++i)
      if (TextoCampo(d.vszValorMenu[i]) == resposta) valido = true;
    if (!valido)
      LevantarExcecao("ParametrosAdicionais: Valor " + resposta + " é inválido para " + PWINFONome(d.wIdentificador));
  }
  AdicionarParametro(d.wIdentificador, resposta);
  return true;
}

int16_t TKrvTEFPGWebAPI::ObterDadoMenu(const PW_GetData& d) {
  // The arrays hold 40 options, so a larger count is cut to stay inside them.
  const int n = std::min<int>(d.bNumOpcoesMenu, 40);
  std::vector<std::string> opcoes;
  for (int i = 0; i < n; ++i) {
    std::string t = Trim(TextoCampo(d.vszTextoMenu[i]));
    // The number goes in front of the text so that the dialog can offer it as a shortcut key.
    if (d.bTeclasDeAtalho == 1) t = std::to_string(i + 1) + " - " + t;
    opcoes.push_back(t);
  }
  int item = d.bItemInicial;
  bool cancelado = false;
  const std::string titulo = Trim(TextoCampo(d.szPrompt));
  GravarLog("  OnExibeMenu( " + titulo + " )", true);
  OnExibeMenu(titulo, opcoes, item, cancelado);
  GravarLog("    Resposta: " + std::to_string(item) + ", Cancelado: " + Bool(cancelado));
  // Negative results (-1 and -2 come from the menu dialog) and positions past the end count as a
  // cancel, so the index used below is always valid.
  if (cancelado || item < 0 || item >= n) return PWRET_CANCEL;
  AdicionarParametro(d.wIdentificador, TextoCampo(d.vszValorMenu[item]));
  return PWRET_OK;
}

int16_t TKrvTEFPGWebAPI::ObterDadoDigitado(const PW_GetData& d) {
  std::string resposta;
  if (!ObterCampoDigitado(d, resposta)) return PWRET_CANCEL;
  // The document may be typed with punctuation, and only its digits are sent.
  if (d.wIdentificador == PWINFO_MERCHCNPJCPF) resposta = SoDigitos(resposta);
  AdicionarParametro(d.wIdentificador, resposta);
  return PWRET_OK;
}

int16_t TKrvTEFPGWebAPI::ObterDadoCodBarras(const PW_GetData& d) {
  std::string resposta;
  if (!ObterCampoDigitado(d, resposta)) return PWRET_CANCEL;
  // A barcode takes two parameters: the text and the way it was entered. The generic path for
  // typed data would send only the first.
  AdicionarParametro(PWINFO_BARCODE, resposta);
  AdicionarParametro(PWINFO_BARCODENTMODE, std::to_string(d.bTipoEntradaCodigoBarras));
  return PWRET_OK;
}

TKrvTEFPGWebAPIDefinicaoCampo TKrvTEFPGWebAPI::MontarDefinicaoCampo(const PW_GetData& d) {
  TKrvTEFPGWebAPIDefinicaoCampo c;
  c.Titulo = Trim(TextoCampo(d.szPrompt));
  c.MascaraDeCaptura = Trim(TextoCampo(d.szMascaraDeCaptura));
  // Kept within 0 to 7, the range the dialogs work with.
  c.TiposEntradaPermitidos = std::min<uint8_t>(d.bTiposEntradaPermitidos, 7);
  c.TamanhoMinimo = d.bTamanhoMinimo;
  c.TamanhoMaximo = d.bTamanhoMaximo;
  c.ValorMinimo = d.ulValorMinimo;
  c.ValorMaximo = d.ulValorMaximo;
  c.OcultarDadosDigitados = d.bOcultarDadosDigitados == 1;
  // A validation kind above 6 is unknown here and becomes 0, no check: 9 gives 0. The values from
  // 100 on that are set below are this program's own and lie outside the library's range.
  c.ValidacaoDado = d.bValidacaoDado > 6 ? 0 : d.bValidacaoDado;
  c.AceitaNulo = d.bAceitaNulo == 1;
  c.ValorInicial = Trim(TextoCampo(d.szValorInicial));
  c.bTeclasDeAtalho = d.bTeclasDeAtalho == 1;
  c.MsgValidacao = Trim(TextoCampo(d.szMsgValidacao));
  c.MsgConfirmacao = Trim(TextoCampo(d.szMsgConfirmacao));
  c.MsgDadoMaior = Trim(TextoCampo(d.szMsgDadoMaior));
  c.MsgDadoMenor = Trim(TextoCampo(d.szMsgDadoMenor));
  c.TipoEntradaCodigoBarras = d.bTipoEntradaCodigoBarras;
  c.OmiteMsgAlerta = d.bOmiteMsgAlerta == 1;
  // These fields get a kind of their own so that the dialog can tell them apart.
  // ValidarRespostaCampo has no specific rule for 100 to 102.
  switch (d.wIdentificador) {
    case PWINFO_INSTALLMENTS: c.ValidacaoDado = 102; break;
    case PWINFO_AUTHMNGTUSER:
      c.ValidacaoDado = 100;
      c.TiposEntradaPermitidos = 7;
      // A password is hidden whatever the library says, and a prompt is supplied when none came.
      c.OcultarDadosDigitados = true;
      if (c.Titulo.empty()) c.Titulo = "INFORME A SENHA DO GERENTE";
      break;
    case PWINFO_AUTHTECHUSER:
      c.ValidacaoDado = 101;
      c.TiposEntradaPermitidos = 7;
      c.OcultarDadosDigitados = true;
      if (c.Titulo.empty()) c.Titulo = "INFORME A SENHA TÉCNICA";
      break;
    default: break;
  }
  return c;
}

// Asks until the answer is accepted or the operator cancels. An answer the handler itself
// validated is taken as it is; otherwise it is checked here, and a refused one is asked again with
// its text still in place.
bool TKrvTEFPGWebAPI::ObterCampoDigitado(const PW_GetData& d, std::string& resposta) {
  TKrvTEFPGWebAPIDefinicaoCampo def = MontarDefinicaoCampo(d);
  resposta = def.ValorInicial;
  std::string primeira;
  bool lembrada = false;
  bool validado = false, cancelado = false;
  while (!validado && !cancelado) {
    GravarLog("  OnObtemCampo");
    OnObtemCampo(def, resposta, validado, cancelado);
    GravarLog("    Resposta: " + resposta + ", Valido: " + Bool(validado) + ", Cancelado: " + Bool(cancelado));
    if (validado || cancelado) break;
    resposta = Trim(resposta);
    std::string erro;
    // Kind 6 is typed twice. The first entry is remembered and the prompt changes to the
    // confirmation text; later entries are compared with it. After a mismatch only the
    // confirmation is asked again, still against the first entry.
    if (def.ValidacaoDado == 6) {
      if (!lembrada) {
        primeira = resposta;
        lembrada = true;
        def.Titulo = def.MsgConfirmacao;
        resposta = def.ValorInicial;
        continue;
      }
      // With no validation message from the library an empty error would read as valid, and two
      // entries that differ would be accepted: a text of our own stands in.
      if (resposta != primeira) erro = def.MsgValidacao.empty() ? "DADOS NAO CONFEREM" : def.MsgValidacao;
    } else {
      erro = ValidarRespostaCampo(resposta, def);
    }
    validado = erro.empty();
    // OmiteMsgAlerta silences the message but not the refusal: the field is still asked again.
    if (!validado && !def.OmiteMsgAlerta) ExibirMensagem(erro, TKrvTEFPGWebAPITerminalMensagem::tmOperador, 5000);
  }
  return !cancelado;
}

std::string TKrvTEFPGWebAPI::ValidarRespostaCampo(std::string& resposta, const TKrvTEFPGWebAPIDefinicaoCampo& def) {
  // An invalid answer always comes back with a message, so that it is asked again.
  auto msg = [](const std::string& m) { return Trim(m).empty() ? std::string("DADO INVALIDO") : Trim(m); };
  const std::string erroPadrao = def.MsgValidacao;
  bool valido = true;
  const int v = def.ValidacaoDado;
  if (v >= 2 && v <= 5) {
    // Changes the caller's text: kinds 2 to 5 are checked, and later sent, as digits only, so
    // "12/25" continues as "1225".
    resposta = SoDigitos(resposta);
    // Reads ddMMyy with the current century: "311225" is 31 December 2025, and "300225" fails
    // because that day does not exist.
    auto dataValida = [](const std::string& dig) {
      if (dig.size() != 6) return false;
      const std::string sec = std::to_string(QDate::currentDate().year()).substr(0, 2);
      return QDate(std::stoi(sec + dig.substr(4, 2)), std::stoi(dig.substr(2, 2)), std::stoi(dig.substr(0, 2))).isValid();
    };
    switch (v) {
      case 2: valido = ValidarModulo10(resposta); break;
      // Up to 11 digits may be either document; anything longer can only be a CNPJ.
      case 3: valido = resposta.size() <= 11 ? core::ValidarCpfCnpj(resposta) : core::ValidarCnpj(resposta); break;
      // Month and year are completed with day 01: "1225" is tested as 1 December 2025, while
      // "1325" fails on the month. A date in the past is still accepted, since only its existence
      // is checked.
      case 4: valido = resposta.size() == 4 && dataValida("01" + resposta); break;
      case 5: valido = dataValida(resposta); break;
    }
    return valido ? std::string() : msg(erroPadrao);
  }
  if (v == 1 && resposta.empty()) return msg(erroPadrao);
  if (def.TiposEntradaPermitidos == 1) {
    // A text that is not a number becomes -1 and so falls below any minimum that is set. A limit
    // of zero means no limit.
    long long n = -1;
    if (!core::TryStrToInt64(resposta, n)) n = -1;
    if (def.ValorMaximo > 0 && n > static_cast<long long>(def.ValorMaximo)) return msg(def.MsgDadoMaior);
    if (def.ValorMinimo > 0 && n < static_cast<long long>(def.ValorMinimo)) return msg(def.MsgDadoMenor);
  }
  return "";
}

// Weights 2 to 9 run from the right, skipping the check digit, and products above 9 have their
// digits added. For "780": 8 x 2 = 16 gives 7, 7 x 3 = 21 gives 3, the sum is 10, so the digit is
// 0 and the text is valid. For "1234" the sum is 16 and the digit 4.
bool TKrvTEFPGWebAPI::ValidarModulo10(const std::string& t) {
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
  int soma = 0, peso = 2;
  for (int i = static_cast<int>(t.size()) - 2; i >= 0; --i) {
    int p = (t[static_cast<std::size_t>(i)] - '0') * peso;
    soma += p > 9 ? p / 10 + p % 10 : p;
    peso = peso == 9 ? 2 : peso + 1;
  }
  int dv = soma % 10 == 0 ? 0 : 10 - soma % 10;
  return dv == t.back() - '0';
}

void TKrvTEFPGWebAPI::LogPWGetData(const PW_GetData& d, int indice) {
  // The dump below is long, so it is not built when nobody reads the log.
  if (!OnGravarLog) return;
  std::string s = " PW_GetData: " + std::to_string(indice);
  auto L = [&](const std::string& nome, const std::string& valor) { s += "\n  " + nome + ": " + valor; };
  L("wIdentificador", PWINFONome(d.wIdentificador));
  L("bTipoDeDado", PWDATNome(d.bTipoDeDado));
  // Prompts and messages go through Traduzir, so that their line breaks appear by name and do not
  // break up the log.
  L("szPrompt", Traduzir(TextoCampo(d.szPrompt)));
  L("bNumOpcoesMenu", std::to_string(d.bNumOpcoesMenu));
  for (int i = 0; i < std::min<int>(d.bNumOpcoesMenu, 40); ++i) {
    s += "\n  vszTextoMenu_" + std::to_string(i) + ": " + TextoCampo(d.vszTextoMenu[i]);
    s += "\n  vszValorMenu_" + std::to_string(i) + ": " + TextoCampo(d.vszValorMenu[i]);
  }
  L("szMascaraDeCaptura", TextoCampo(d.szMascaraDeCaptura));
  L("bTiposEntradaPermitidos", PWTYPNome(d.bTiposEntradaPermitidos));
  L("bTamanhoMinimo", std::to_string(d.bTamanhoMinimo));
  L("bTamanhoMaximo", std::to_string(d.bTamanhoMaximo));
  L("ulValorMinimo", std::to_string(d.ulValorMinimo));
  L("ulValorMaximo", std::to_string(d.ulValorMaximo));
  L("bOcultarDadosDigitados", std::to_string(d.bOcultarDadosDigitados));
  L("bValidacaoDado", PWVALNome(d.bValidacaoDado));
  L("bAceitaNulo", std::to_string(d.bAceitaNulo));
  L("szValorInicial", TextoCampo(d.szValorInicial));
  L("bTeclasDeAtalho", std::to_string(d.bTeclasDeAtalho));
  L("szMsgValidacao", Traduzir(TextoCampo(d.szMsgValidacao)));
  L("szMsgConfirmacao", Traduzir(TextoCampo(d.szMsgConfirmacao)));
  L("szMsgDadoMaior", Traduzir(TextoCampo(d.szMsgDadoMaior)));
  L("szMsgDadoMenor", Traduzir(TextoCampo(d.szMsgDadoMenor)));
  L("bCapturarDataVencCartao", std::to_string(d.bCapturarDataVencCartao));
  L("ulTipoEntradaCartao", std::to_string(d.ulTipoEntradaCartao));
  L("bItemInicial", std::to_string(d.bItemInicial));
  L("bNumeroCapturas", std::to_string(d.bNumeroCapturas));
  L("szMsgPrevia", Traduzir(TextoCampo(d.szMsgPrevia)));
  L("bTipoEntradaCodigoBarras", std::to_string(d.bTipoEntradaCodigoBarras));
  L("bOmiteMsgAlerta", std::to_string(d.bOmiteMsgAlerta));
  L("bIniciaPelaEsquerda", std::to_string(d.bIniciaPelaEsquerda));
  L("bNotificarCancelamento", std::to_string(d.bNotificarCancelamento));
  L("bAlinhaPelaDireita", std::to_string(d.bAlinhaPelaDireita));
  GravarLog(s);
}

// ---- PIN pad

int16_t TKrvTEFPGWebAPI::ExecutarOperacaoPinPad(uint16_t indice, TKrvTEFPGWebAPIOperacaoPinPad op) {
  using O = TKrvTEFPGWebAPIOperacaoPinPad;
  // Set even if the step fails later; the request to remove the card looks at it.
  UsouPinPad = true;
  // The steps share one signature, taking the position of the datum. Removing the card takes no
  // argument and is therefore called separately.
  TPW_iPPIndice f = nullptr;
  const char* nome = "";
  switch (op) {
    case O::ppGetCard: f = xPW_iPPGetCard; nome = "PW_iPPGetCard"; break;
    case O::ppGetPIN: f = xPW_iPPGetPIN; nome = "PW_iPPGetPIN"; break;
    case O::ppGetData: f = xPW_iPPGetData; nome = "PW_iPPGetData"; break;
    case O::ppGoOnChip: f = xPW_iPPGoOnChip; nome = "PW_iPPGoOnChip"; break;
    case O::ppFinishChip: f = xPW_iPPFinishChip; nome = "PW_iPPFinishChip"; break;
    case O::ppConfirmData: f = xPW_iPPConfirmData; nome = "PW_iPPConfirmData"; break;
    case O::ppGenericCMD: f = xPW_iPPGenericCMD; nome = "PW_iPPGenericCMD"; break;
    case O::ppDataConfirmation: f = xPW_iPPDataConfirmation; nome = "PW_iPPDataConfirmation"; break;
    case O::ppTestKey: f = xPW_iPPTestKey; nome = "PW_iPPTestKey"; break;
    case O::ppRemoveCard: nome = "PW_iPPRemoveCard"; break;
    // The remaining operations are not captures that can be started here, so they end as
    // cancelled.
    default: return PWRET_CANCEL;
  }
  int16_t r;
  if (op == O::ppRemoveCard) {
    GravarLog("PW_iPPRemoveCard");
    r = xPW_iPPRemoveCard();
  } else if (!f) {
    // A library without this step (the data confirmation, the key test) answers it as cancelled,
    // unless it left a result message of its own.
    r = PWRET_CANCEL;
  } else {
    GravarLog(std::string(nome) + "( " + std::to_string(indice) + " )");
    r = f(indice);
  }
  if (f || op == O::ppRemoveCard) GravarLog("  " + PWRETNome(r));
  // OK only means that the step has started; its real outcome comes from the event loop.
  if (r == PWRET_OK) return AguardarEventoPinPad(op);
  if (r == PWRET_INVPARAM)
    LevantarExcecao("O valor de uiIndex informado não corresponde a uma captura de dados deste tipo.");
  if (r == PWRET_DLLNOTINIT) LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
  // A message from the library raises with its text. Without one the code goes back to the caller,
  // which can then treat a cancel or a fallback by itself.
  std::string m = ObterUltimoRetorno();
  if (Trim(m).empty()) return r;
  LevantarExcecao(m);
}

int16_t TKrvTEFPGWebAPI::AguardarEventoPinPad(TKrvTEFPGWebAPIOperacaoPinPad op) {
  std::vector<char> buf(512, 0);
  int16_t r = PWRET_CANCEL;
  bool cancelar = false;
  while (!cancelar) {
    std::fill(buf.begin(), buf.end(), 0);
    GravarLog("PW_iPPEventLoop");
    r = xPW_iPPEventLoop(buf.data(), 512);
    GravarLog("  " + PWRETNome(r));
    // These codes end the step and go back as they are; ObterDadoCartao depends on telling the
    // fallback from the cancel.
    if (r == PWRET_OK || r == PWRET_CANCEL || r == PWRET_TIMEOUT || r == PWRET_FALLBACK) break;
    buf.back() = 0;
    switch (r) {
      case PWRET_DISPLAY: ExibirMensagem(DeAnsi(buf.data()), TKrvTEFPGWebAPITerminalMensagem::tmTodas, -1); break;
      // Nothing new yet: the pause keeps the loop from taking up the processor while the customer
      // acts.
      case PWRET_NOTHING: Dormir(300); break;
      case PWRET_INVCALL: LevantarExcecao("Não há captura de dados no PIN-pad em curso.");
      case PWRET_DLLNOTINIT: LevantarExcecao("Biblioteca PGWebLib não foi inicializada");
      case PWRET_PPCOMERR: LevantarExcecao("Falha na comunicação com o PIN-pad.");
      // An unknown code raises only if the library explains it; without a text the wait goes on.
      default: LevantarSeTexto(ObterUltimoRetorno()); break;
    }
    // Called on each turn that does not end the step, so the operator can interrupt a wait for the
    // customer.
    ChamarAguardaPinPad(op, cancelar);
  }
  // The loop ended because of the operator, so the library has to be told to drop its step.
  if (cancelar) return AbortarTransacao();
  return r;
}

void TKrvTEFPGWebAPI::ChamarAguardaPinPad(TKrvTEFPGWebAPIOperacaoPinPad op, bool& cancelar) {
  // Reset before asking, so a handler needs to write only when it wants to cancel.
  cancelar = false;
  GravarLog(std::string("  OnAguardaPinPad( ") + NomeOperacaoPinPad(op) + " )");
  if (OnAguardaPinPad) OnAguardaPinPad(op, cancelar);
  GravarLog(std::string("    Cancelado: ") + Bool(cancelar));
}

int16_t TKrvTEFPGWebAPI::ObterDadoCartao(const PW_GetData& d, uint16_t indice) {
  // The entry type decides the route: 1 is typed only; 2 reads on the PIN pad and lets the card be
  // typed only when the pad reports a fallback; the others also offer typing after a cancelled
  // reading, if so configured.
  if (d.ulTipoEntradaCartao == 1) return ObterDadoCartaoDigitado(d);
  int16_t r = ExecutarOperacaoPinPad(indice, TKrvTEFPGWebAPIOperacaoPinPad::ppGetCard);
  if (d.ulTipoEntradaCartao == 2) return r == PWRET_FALLBACK ? ObterDadoCartaoDigitado(d) : r;
  if (r == PWRET_FALLBACK || (r == PWRET_CANCEL && PerguntarCartaoDigitadoAposCancelarLeitura))
    return ObterDadoCartaoDigitado(d);
  return r;
}

int16_t TKrvTEFPGWebAPI::ObterDadoCartaoDigitado(const PW_GetData& original) {
  // A copy, because the same structure is rewritten below to ask for the expiry date and the
  // library's original must stay intact.
  PW_GetData d = original;
  // With no entry type given, the card number is asked as numeric.
  if (d.bTiposEntradaPermitidos == 0) d.bTiposEntradaPermitidos = 1;
  std::string resposta;
  if (!ObterCampoDigitado(d, resposta)) return PWRET_CANCEL;
  AdicionarParametro(PWINFO_CARDFULLPAN, resposta);
  // Zero means that the expiry date is still to be captured here.
  if (d.bCapturarDataVencCartao == 0) {
    // The copy is turned into the expiry question. Each text field is cleared before it is
    // written, so nothing of the card's prompt or mask remains behind the shorter text.
    std::memset(d.szPrompt, 0, sizeof d.szPrompt);
    std::strcpy(d.szPrompt, "VENCIMENTO CARTAO");
    std::memset(d.szMascaraDeCaptura, 0, sizeof d.szMascaraDeCaptura);
    std::strcpy(d.szMascaraDeCaptura, "@@/@@");
    // Kind 4 checks the answer as month and year, for example "1225".
    d.bValidacaoDado = 4;
    std::memset(d.szValorInicial, 0, sizeof d.szValorInicial);
    if (!ObterCampoDigitado(d, resposta)) return PWRET_CANCEL;
    AdicionarParametro(PWINFO_CARDEXPDATE, resposta);
  }
  return PWRET_OK;
}

void TKrvTEFPGWebAPI::ExibirQRCode(const std::string& dados) {
  GravarLog("  OnExibeQRCode( " + dados + " )");
  if (OnExibeQRCode) OnExibeQRCode(dados);
}

int16_t TKrvTEFPGWebAPI::ObterDadoCheckout(const PW_GetData& d, bool qrcode) {
  if (qrcode) {
    const std::string qr = ObterInfo(PWINFO_AUTHPOSQRCODE);
    // The library repeats this request while it waits for the payment, so the code is drawn only
    // when it has changed.
    if (qr != UltimoQRCode) {
      UltimoQRCode = qr;
      ExibirQRCode(qr);
    }
  }
  const std::string prompt = Trim(TextoCampo(d.szPrompt));
  if (!prompt.empty()) ExibirMensagem(prompt, TKrvTEFPGWebAPITerminalMensagem::tmCliente, -1);
  bool cancelar = false;
  ChamarAguardaPinPad(TKrvTEFPGWebAPIOperacaoPinPad::ppLerQRCode, cancelar);
  // Here the operator gives up waiting at the checkout; the abort returns the cancel that ends the
  // capture loop.
  if (cancelar) return AbortarTransacao();
  // There is nothing to type in this step: the empty answer satisfies the request and lets the
  // library go on checking the payment.
  AdicionarParametro(d.wIdentificador, "");
  return PWRET_OK;
}

}  // namespace kv::payment
