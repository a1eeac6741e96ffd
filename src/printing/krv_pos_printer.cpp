/*
 * Turns queued lines and direct text into the byte stream of the selected printer model and hands
 * it to the device. Text goes through `Imprimir`, which joins the buffer, converts the code page,
 * unifies line breaks and decodes tags; raw commands go through `ImprimirCmd`, which prints
 * pending text first so that order is kept. Both end in `EnviarStringDevice`, where the port is
 * opened and the initialisation sequence is added when needed. `posPrinter_` points at the command
 * set in use, owned or external, and activation may itself change the model when USB detection
 * reports one.
 */
#include "printing/krv_pos_printer.h"

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "printing/krv_codepage.h"
#include "printing/krv_pos_texto.h"
#include "printing/krv_esc_bematech.h"
#include "printing/krv_esc_derivados.h"
#include "printing/krv_esc_pos_epson.h"
#include "printing/krv_pos_cheques.h"
#include "printing/krv_pos_hook.h"
#include "printing/krv_pos_image.h"

namespace kv::printing {

namespace {

using F = TKrvPosTipoFonte;
using M = TKrvPosPrinterModelo;
using S = TKrvPosTipoStatus;
using texto::DividirLinhas;

// Local time down to the millisecond; `gettimeofday` supplies the fraction that `localtime_r` does
// not carry. 5 March 2024 gives "05/03/24 ..." with the year and "05/03 ..." without.
std::string Hora(bool comAno) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm t{};
  localtime_r(&tv.tv_sec, &t);
  char buf[64];
  if (comAno)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d:%03d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d:%03d", t.tm_mday, t.tm_mon + 1, t.tm_hour, t.tm_min,
                  t.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return buf;
}

// Builds the result in a second string and resumes after each match, so inserted text is not
// scanned again and a `para` that contains `de` cannot loop. The empty `de` is refused because
// `find` would match it at the same position forever.
void Substituir(std::string& s, const std::string& de, const std::string& para) {
  if (de.empty() || de == para) return;
  std::string r;
  size_t i = 0, p;
  while ((p = s.find(de, i)) != std::string::npos) {
    r.append(s, i, p - i);
    r += para;
    i = p + de.size();
  }
  r.append(s, i, std::string::npos);
  s.swap(r);
}

}  // namespace

// The table follows the numeric order of the enum, so a new model needs its name at the same
// index. Values outside the range fall back to "ppTexto".
const char* ModeloNome(TKrvPosPrinterModelo m) {
  static const char* k[] = {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
                            "ppEscDiebold", "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
                            "ppEscGPrinter", "ppEscDatecs",  "ppEscSunmi",    "ppExterno"};
  int i = static_cast<int>(m);
  return i >= 0 && i < kNumModelos ? k[i] : "ppTexto";
}

// Indexes without a range check, unlike `ModeloNome`: the argument must be a declared status, and
// the table must keep the enum's order.
const char* StatusNome(TKrvPosTipoStatus s) {
  static const char* k[] = {"stErro",        "stApenasEscrita", "stPoucoPapel", "stSemPapel",
                            "stGavetaAberta", "stImprimindo",   "stOffLine",    "stTampaAberta",
                            "stErroLeitura", "stSlip",          "stMICR",       "stAguardandoSlip",
                            "stTOF",         "stBOF"};
  return k[static_cast<int>(s)];
}

std::string TraduzirControles(const ByteString& s) {
  std::string r;
  for (unsigned char c : s) {
    switch (c) {
      case 0: r += "[NUL]"; break;
      case 1: r += "[SOH]"; break;
      case 2: r += "[STX]"; break;
      case 3: r += "[ETX]"; break;
      case 5: r += "[ENQ]"; break;
      case 6: r += "[ACK]"; break;
      case 8: r += "[BS]"; break;
      case 9: r += "[TAB]"; break;
      case 10: r += "[LF]"; break;
      case 12: r += "[FF]"; break;
      case 13: r += "[CR]"; break;
      case 17: r += "[WAK]"; break;
      case 21: r += "[NAK]"; break;
      case 27: r += "[ESC]"; break;
      case 28: r += "[FS]"; break;
      case 29: r += "[GS]"; break;
      default:
        // Bytes above 126 appear as numbers, and so do control codes without a case above: 7
        // becomes "[7]".
        if (c >= 32 && c <= 126) r.push_back(static_cast<char>(c));
        else r += "[" + std::to_string(c) + "]";
    }
  }
  return r;
}

// `dono` is handed to each command set as its owner, so the printer has to outlive the returned
// object.
std::unique_ptr<TKrvPosPrinterClass> CriarComandoSet(TKrvPosPrinterModelo modelo, TKrvPosPrinter* dono) {
  switch (modelo) {
    case M::ppEscPosEpson: return std::make_unique<TKrvEscPosEpson>(dono);
    case M::ppEscBematech: return std::make_unique<TKrvEscBematech>(dono);
    case M::ppEscDaruma: return std::make_unique<TKrvEscDaruma>(dono);
    case M::ppEscVox: return std::make_unique<TKrvEscElgin>(dono);
    case M::ppEscDiebold: return std::make_unique<TKrvEscDiebold>(dono);
    case M::ppEscEpsonP2: return std::make_unique<TKrvEscEpsonP2>(dono);
    case M::ppCustomPos: return std::make_unique<TKrvEscCustomPos>(dono);
    case M::ppEscPosStar: return std::make_unique<TKrvEscPosStar>(dono);
    case M::ppEscZJiang: return std::make_unique<TKrvEscZJiang>(dono);
    case M::ppEscGPrinter: return std::make_unique<TKrvEscGPrinter>(dono);
    case M::ppEscDatecs: return std::make_unique<TKrvEscDatecs>(dono);
    case M::ppEscSunmi: return std::make_unique<TKrvEscSunmi>(dono);
    default: {
      auto p = std::make_unique<TKrvPosPrinterClass>(dono);
      // Ratio 1.0 makes condensed and expanded text count as many columns as the normal font in
      // `ColunasFonteCondensada` and `ColunasFonteExpandida`.
      p->RazaoColunaFonte.Condensada = 1.0;
      p->RazaoColunaFonte.Expandida = 1.0;
      return p;
    }
  }
}

void AplicarConfiguracaoPadrao(TKrvPosPrinter& p) {
  p.SetModelo(M::ppCustomPos);
  p.PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
  p.ConfigBarras = TKrvECFConfigBarras{};
  p.ConfigQRCode.SetTipo(2);
  p.ConfigQRCode.SetLarguraModulo(5);
  p.ConfigQRCode.SetErrorLevel(0);
  p.LinhasEntreCupons = 5;
  p.ControlePorta = true;
  // Comes last, so the handler remembered is the one assigned by the end of the setup; `SetModelo`
  // puts it back when an external command set is left.
  p.SettingsLoaded();
}

// ---- Buffer

void TKrvPosBuffer::Add(const std::string& linha) {
  linhas_.push_back(linha);
  Mudou();
}

// Clamps the position instead of failing: with two lines, -3 inserts at the front and 10 appends.
void TKrvPosBuffer::Insert(int i, const std::string& linha) {
  if (i < 0) i = 0;
  if (i > Count()) i = Count();
  linhas_.insert(linhas_.begin() + i, linha);
  Mudou();
}

void TKrvPosBuffer::SetText(const std::string& texto) {
  linhas_ = DividirLinhas(texto);
  Mudou();
}

void TKrvPosBuffer::Clear() {
  // Clearing an empty buffer sends no change notice.
  if (linhas_.empty()) return;
  linhas_.clear();
  Mudou();
}

// ---- Component

TKrvPosPrinter::TKrvPosPrinter() {
  device_.Name = "KrvDevice";
  device_.TimeOut = 300;
  // Installed before the tag callbacks are wired, because they go through `posPrinter_`. They read
  // the pointer at call time, so they follow a later model change without being registered again.
  proprio_ = CriarComandoSet(M::ppTexto, this);
  posPrinter_ = proprio_.get();
  cheques_ = std::make_unique<TKrvPosCheques>();
  RegistrarTagsPadrao(tags_);
  tags_.OnTraduzirTag = [this](const std::string& t, ByteString& r) { DoTraduzirTag(t, r); };
  tags_.OnTraduzirTagBloco = [this](const std::string& t, const ByteString& c, ByteString& r) {
    DoTraduzirTagBloco(t, c, r);
  };
  tags_.OnAdicionarBlocoResposta = [this](const ByteString& c) { posPrinter_->AdicionarBlocoResposta(c); };
  buffer_.OnChange = [this] { AoMudarBuffer(); };
}

TKrvPosPrinter::~TKrvPosPrinter() {
  // An exception leaving a destructor would end the program, so a failure to release the hook is
  // swallowed.
  try {
    LiberarHook();
  } catch (...) {
  }
  buffer_.OnChange = nullptr;
}

void TKrvPosPrinter::Pausa(int ms) const {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Deactivates first, so the old command set is not replaced while the port is in use. Choosing
// `ppExterno` with no external set assigned throws before the command set is touched, but by then
// an active component has already been deactivated.
void TKrvPosPrinter::SetModelo(TKrvPosPrinterModelo valor) {
  if (valor == modelo_) return;
  if (ativo_) Desativar();
  GravarLog(std::string("SetModelo(") + ModeloNome(valor) + ")");
  if (valor == M::ppExterno && !modeloExterno_) throw EPosPrinterException("Nenhum Modelo Externo atribuído");
  // `posPrinter_` differs from the owned set just when an external one was in use. The test has to
  // run before `proprio_` is reset.
  if (posPrinter_ != proprio_.get()) OnEnviarStringDevice = enviarPadrao_;
  proprio_.reset();
  if (valor == M::ppExterno) {
    posPrinter_ = modeloExterno_;
  } else {
    proprio_ = CriarComandoSet(valor, this);
    posPrinter_ = proprio_.get();
  }
  modelo_ = valor;
}

// The external set is held as a plain pointer and is not owned: the caller keeps it alive until it
// is replaced here. Passing null returns to the plain-text model, and the pointer is cleared after
// `SetModelo` has moved `posPrinter_` away from it.
void TKrvPosPrinter::SetModeloExterno(TKrvPosPrinterClass* valor) {
  if (valor == modeloExterno_) return;
  GravarLog("SetModeloExterno()");
  if (valor) {
    proprio_.reset();
    modeloExterno_ = valor;
    posPrinter_ = valor;
    modelo_ = M::ppExterno;
    valor->Configurar();
  } else {
    SetModelo(M::ppTexto);
    modeloExterno_ = nullptr;
  }
}

void TKrvPosPrinter::SetAtivo(bool v) {
  if (v == ativo_) return;
  if (v) Ativar();
  else Desativar();
}

void TKrvPosPrinter::ZerarCapacidades() { temGuilhotina_ = temCheque_ = temAutenticacao_ = temMICR_ = -2; }

void TKrvPosPrinter::Ativar() {
  if (ativo_) return;
  std::string traco(80, '-');
  std::string tipo = DeviceTypeNome(device_.Tipo());
  // `substr(2, 20)` drops the first two characters of the device type name before logging it.
  std::string log = "\n" + traco + "\nATIVAR - " + Hora(true) + "\n  - Modelo.: " + posPrinter_->ModeloStr +
                    "\n  - TimeOut: " + std::to_string(device_.TimeOut) + " milissegundos" +
                    "\n  - Porta..: " + device_.Porta() + "\n  - Tipo...: " + tipo.substr(2, 20);
  if (device_.IsSerialPort()) log += "\n  - Params.: " + device_.ParamsString();
  log += "\n" + traco + "\n";
  GravarLog(log, false, false);

  EscolherHook();

  TKrvTipoDispositivoUSB tipoUsb = TKrvTipoDispositivoUSB::tduImpressoraPos;
  int protocolo = 0;
  device_.DetectarTipoEProtocoloDispositivoUSB(tipoUsb, protocolo);
  // An unknown USB type is accepted, since it proves nothing about the device; just a type
  // positively identified as something else is refused.
  if (tipoUsb != TKrvTipoDispositivoUSB::tduDesconhecido && tipoUsb != TKrvTipoDispositivoUSB::tduImpressoraPos)
    throw EPosPrinterException("Porta: " + device_.Porta() + " não está conectada a uma Impressora");
  // A positive protocol number is taken as a model index and overrides the configured model.
  // `ativo_` is still false here, so `SetModelo` does not run into `Desativar`.
  if (protocolo > 0 && protocolo < kNumModelos) SetModelo(static_cast<M>(protocolo));

  device_.Ativar();
  // Set after the device has opened: if opening throws, the component stays inactive. `Configurar`
  // then runs on the final command set, after any model change above.
  ativo_ = true;
  posPrinter_->Configurar();
  Inicializada = false;
  ZerarCapacidades();
}

void TKrvPosPrinter::Desativar() {
  if (!ativo_) return;
  std::string traco(80, '-');
  GravarLog("\n" + traco + "\nDESATIVAR - " + Hora(true) + "\n" + traco + "\n", false, false);
  device_.Desativar();
  ativo_ = false;
  Inicializada = false;
  ZerarCapacidades();
}

// An open port is left as it is, so nested or repeated calls do not reopen it.
void TKrvPosPrinter::AtivarPorta() {
  GravarLog("Ativando a porta: " + device_.Porta());
  if (!device_.Ativo()) device_.Ativar();
}

void TKrvPosPrinter::DesativarPorta() {
  GravarLog("Desativando a porta: " + device_.Porta());
  if (device_.Ativo()) device_.Desativar();
  // After closing a port that is not serial, the next transmission carries the initialisation
  // sequence again; a serial printer is taken to keep its state across the closure.
  if (!device_.IsSerialPort()) Inicializada = false;
}

// The ratio is the font's width relative to normal. With 48 columns, 0.75 gives 64; with 0.7 the
// result 68.57 is cut to 68, so a line never exceeds the width.
int32_t TKrvPosPrinter::ColunasFonteCondensada() const {
  return static_cast<int32_t>(ColunasFonteNormal / posPrinter_->RazaoColunaFonte.Condensada);
}

int32_t TKrvPosPrinter::ColunasFonteExpandida() const {
  return static_cast<int32_t>(ColunasFonteNormal / posPrinter_->RazaoColunaFonte.Expandida);
}

int32_t TKrvPosPrinter::Colunas() const {
  // Condensed is tested first and decides when both flags are set.
  if (FonteStatus.Tem(F::ftCondensado)) return ColunasFonteCondensada();
  if (FonteStatus.Tem(F::ftExpandido)) return ColunasFonteExpandida();
  return ColunasFonteNormal;
}

int32_t TKrvPosPrinter::CalcularAlturaTexto(int32_t linhas) const {
  // Spacing 0 stands for the printer's default and is counted as 60. Ten lines then give 10 * 62 =
  // 620; with spacing 30 they give 320.
  int32_t e = EspacoEntreLinhas == 0 ? 60 : EspacoEntreLinhas;
  return linhas * (e + 2);
}

int32_t TKrvPosPrinter::CalcularLinhasAltura(int32_t altura) const {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(altura) / (EspacoEntreLinhas + 2)));
}

// With `LinhasBuffer` at 3, the fourth line triggers printing of all four. `Imprimir` clears the
// buffer, which calls this handler again, but the count is then 0 and the recursion stops.
void TKrvPosPrinter::AoMudarBuffer() {
  if (LinhasBuffer > 0 && buffer_.Count() > LinhasBuffer) {
    GravarLog("Esvaziando Buffer: " + std::to_string(buffer_.Count()) + " linhas");
    Imprimir("", false, true, true, 1);
  }
}

void TKrvPosPrinter::Imprimir(const std::string& texto, bool pulaLinha, bool decodificarTags, bool codificarPagina,
                              int copias) {
  try {
    // With `ControlePorta` the component activates itself on demand; without it the caller must
    // have activated it.
    if (!ControlePorta && !ativo_) throw EPosPrinterException("Não está Ativo");
    if (!ativo_) Ativar();
    if (VerificarImpressora) {
      TKrvPosPrinterStatus st = LerStatusImpressora(1);
      std::string msg;
      // The first match wins, from the specific cause to the general one: an open cover reported
      // together with an error is announced as the open cover.
      if (st.Tem(S::stTampaAberta)) msg = "com Tampa Aberta";
      else if (st.Tem(S::stSemPapel)) msg = "Sem Papel";
      else if (st.Tem(S::stOffLine)) msg = "Desligada";
      else if (st.Tem(S::stErro)) msg = "em Erro";
      if (!msg.empty()) throw EPosPrinterException("Impressora " + msg);
    }
  } catch (...) {
    // Pending lines are discarded on failure too; otherwise they would come out in front of the
    // next receipt.
    buffer_.Clear();
    throw;
  }

  std::string juntas;
  const auto& linhas = buffer_.Linhas();
  for (size_t i = 0; i < linhas.size(); ++i) {
    // Breaks go between buffered lines, not after the last one, so `texto` continues that last
    // line unless it brings its own break.
    if (i) juntas += posPrinter_->Cmd.PuloDeLinha;
    juntas += linhas[i];
  }
  buffer_.Clear();
  ByteString dados = Utf8ParaCp1252(juntas) + Utf8ParaCp1252(texto);

  GravarLog("Imprimir, Copias:" + std::to_string(copias) + ", DecodificarTags:" + (decodificarTags ? "SIM" : "NAO") +
            ", TraduzirTags:" + (tags_.TraduzirTags ? "SIM" : "NAO"));
  GravarLog(dados, true);

  // Conversion and line-break replacement come before tag decoding. In the opposite order, they
  // would also alter command bytes produced by the tags, such as a 13 or a 10 used as a parameter.
  if (codificarPagina) dados = CodificarPaginaDeCodigo(dados);

  const ByteString& pulo = posPrinter_->Cmd.PuloDeLinha;
  // The pair goes first, so it counts as one break. With "\n" as the printer's break, "a\r\nb\rc"
  // becomes "a\nb\nc"; replacing "\r" first would give two breaks after "a".
  if (pulo != "\r\n") Substituir(dados, "\r\n", pulo);
  if (pulo != "\r") Substituir(dados, "\r", pulo);
  if (pulo != "\n") Substituir(dados, "\n", pulo);
  if (pulaLinha) dados += pulo;
  if (decodificarTags) dados = DecodificarTags(dados);
  // Each copy is a separate transmission, so with `ControlePorta` the port opens and closes once
  // per copy. Zero copies send nothing, although the buffer has been emptied.
  for (int i = 0; i < copias; ++i) EnviarStringDevice(dados);
}

void TKrvPosPrinter::ImprimirLinha(const std::string& texto) { Imprimir(texto, true, true, true, 1); }

// Buffered text is printed before the command, so a cut or drawer pulse cannot overtake it. An
// empty command, from a model that lacks the function, still flushes the buffer.
void TKrvPosPrinter::ImprimirCmd(const ByteString& cmd) {
  if (buffer_.Count() > 0) Imprimir("", false, true, true, 1);
  if (!cmd.empty()) EnviarStringDevice(cmd);
}

void TKrvPosPrinter::Inicializar() {
  GravarLog("Inicializar");
  // `EnviarStringDevice` finds the sequence inside the data and does not put a second copy in
  // front.
  ImprimirCmd(posPrinter_->ComandoInicializa());
  Inicializada = true;
}

void TKrvPosPrinter::Reset() {
  GravarLog("Reset");
  ImprimirCmd(posPrinter_->Cmd.Zera);
  Inicializada = false;
  // Removes the named styles one by one and leaves any other flag in place, whereas `Zerar`
  // assigns a fresh `ftNormal` set.
  for (F f : {F::ftCondensado, F::ftExpandido, F::ftNegrito, F::ftSublinhado, F::ftInvertido, F::ftItalico,
              F::ftAlturaDupla})
    FonteStatus.Excluir(f);
}

void TKrvPosPrinter::Zerar() {
  GravarLog("Zerar");
  ImprimirCmd(posPrinter_->Cmd.Zera);
  Inicializada = false;
  FonteStatus = TKrvPosFonte{F::ftNormal};
  Inicializar();
}

void TKrvPosPrinter::PularLinhas(int32_t numLinhas) {
  GravarLog("PularLinhas(" + std::to_string(numLinhas) + ")");
  // Zero means the configured distance between receipts, 5 lines with the default settings.
  if (numLinhas == 0) numLinhas = LinhasEntreCupons;
  ImprimirCmd(posPrinter_->ComandoPuloLinhas(numLinhas));
}

void TKrvPosPrinter::CortarPapel(bool parcial) {
  GravarLog(std::string("CortarPapel(") + (parcial ? "Parcial" : "Total") + ")");
  ImprimirCmd(parcial ? posPrinter_->Cmd.CorteParcial : posPrinter_->Cmd.CorteTotal);
  // Blocks the calling thread; a pause of zero or less returns at once.
  Pausa(PausaComandosMs);
}

void TKrvPosPrinter::AbrirGaveta(int32_t numGaveta) {
  GravarLog("AbrirGaveta");
  ImprimirCmd(posPrinter_->ComandoGaveta(numGaveta));
  Pausa(PausaComandosMs);
}

void TKrvPosPrinter::RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const {
  tags_.RetornarTags(lista, incluiAjuda);
}

void TKrvPosPrinter::ImprimirTags() {
  GravarLog("ImprimirTags");
  std::vector<std::string> lista;
  RetornarTags(lista, true);
  // Filled without the buffer's change handler: with `LinhasBuffer` set, the handler would print the
  // listing as soon as it is filled, before "<ignorar_tags>" is in front of it, so the printer would
  // run every listed tag (cuts, drawer, beeps) instead of printing its name.
  buffer_.linhas_ = lista;
  // The prefix has to be the first entry, and the closing tag has to precede the cut: inside the
  // ignored block "</corte_total>" would be printed as text.
  buffer_.linhas_.insert(buffer_.linhas_.begin(), "</zera><c><ignorar_tags>");
  buffer_.linhas_.push_back("</ignorar_tags>");
  buffer_.linhas_.push_back("</corte_total>");
  Imprimir("", false, true, true, 1);
}

ByteString TKrvPosPrinter::CodificarPaginaDeCodigo(const ByteString& texto) const {
  return Cp1252ParaPagina(texto, PaginaDeCodigo);
}

// The command set may alter a copy of the text before the tags are decoded and the bytes
// afterwards; the caller's string is not changed.
ByteString TKrvPosPrinter::DecodificarTags(const ByteString& texto) {
  ByteString t = texto;
  posPrinter_->AntesDecodificar(t);
  ByteString r = tags_.DecodificarTagsFormatacao(t);
  posPrinter_->DepoisDecodificar(r);
  return r;
}

void TKrvPosPrinter::EnviarStringDevice(const ByteString& dados0) {
  if (dados0.empty()) return;
  ByteString dados = dados0;
  AtivarPorta();
  try {
    if (!Inicializada) {
      ByteString seq = posPrinter_->ComandoInicializa();
      // No prefix is needed when the model has no sequence or the data already contains it.
      Inicializada = seq.empty() || dados.find(seq) != std::string::npos;
      // A bare reset command goes out without the prefix, because the reset would undo it.
      // `Inicializada` stays false, and the next transmission brings the sequence.
      if (!Inicializada && dados != posPrinter_->Cmd.Zera) {
        GravarLog("EnviarStringDevice - Inicializando: " + seq, true);
        dados = seq + dados;
        Inicializada = true;
      }
    }
    bool tratado = false;
    // A handler that sets `tratado` takes over the delivery, and the device is not written. It
    // receives the data with the initialisation already in front.
    if (OnEnviarStringDevice) OnEnviarStringDevice(dados, tratado);
    if (tratado) {
      GravarLog("OnEnviarStringDevice(" + dados + ")", true);
    } else {
      GravarLog("EnviarStringDevice(" + dados + ")", true);
      device_.EnviaString(dados);
    }
  } catch (...) {
    // Closes the port before passing the exception on, so a failed transmission does not keep it
    // occupied.
    if (ControlePorta) DesativarPorta();
    throw;
  }
  if (ControlePorta) DesativarPorta();
}

void TKrvPosPrinter::GravarLog(const std::string& linha0, bool traduz, bool adicionaTempo) {
  if (!OnGravarLog && ArqLOG.empty()) return;  // nobody listens: spare the translation
  std::string linha = traduz ? TraduzirControles(linha0) : linha0;
  bool tratado = false;
  // Called outside the `try`, so an exception from the handler reaches the caller, while file
  // errors below are swallowed to keep logging from stopping a print.
  if (OnGravarLog) OnGravarLog(linha, tratado);
  if (tratado || ArqLOG.empty()) return;
  try {
    // An empty line serves to create the log: if the file can already be opened, nothing is added.
    if (linha.empty()) {
      std::ifstream existe(ArqLOG);
      if (existe.good()) return;
    }
    std::ofstream f(ArqLOG, std::ios::app | std::ios::binary);
    if (!f) return;
    if (adicionaTempo) f << "-- " << Hora(false) << " - ";
    f << linha << "\r\n";
  } catch (...) {
  }
}

}  // namespace kv::printing
