#include "printing/krv_pos_printer.h"

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "printing/krv_codepage.h"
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

std::string Aparar(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// A decimal integer, as the tag blocks write numbers; `ok` false when the text is not one.
int64_t LerInteiro(const std::string& s0, bool& ok) {
  std::string s = Aparar(s0);
  ok = false;
  if (s.empty()) return 0;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return 0;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) return 0;
  }
  v = neg ? -v : v;
  if (v > 2147483647LL) return 0;
  ok = true;
  return v;
}

int32_t NumeroOu(const std::string& s, int32_t padrao) {
  bool ok;
  int64_t v = LerInteiro(s, ok);
  return ok ? static_cast<int32_t>(v) : padrao;
}

bool LogicoOu(const std::string& s0, bool padrao) {
  std::string s = MinusculasAscii(Aparar(s0));
  if (s == "1" || s == "true") return true;
  if (s == "0" || s == "false") return false;
  return padrao;
}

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

bool EhBase64(const std::string& s) {
  if (s.empty() || s.size() % 4) return false;
  size_t fim = s.size();
  int iguais = 0;
  while (fim > 0 && s[fim - 1] == '=') {
    --fim;
    ++iguais;
  }
  if (iguais > 2) return false;
  for (size_t i = 0; i < fim; ++i) {
    char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  return true;
}

ByteString DecodificarBase64(const std::string& s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  ByteString r;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = val(c);
    if (v < 0) break;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return r;
}

std::vector<std::string> DividirLinhas(const std::string& s) {
  std::vector<std::string> r;
  std::string atual;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r' || c == '\n') {
      r.push_back(atual);
      atual.clear();
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      atual.push_back(c);
    }
  }
  if (!atual.empty()) r.push_back(atual);
  return r;
}

bool EhTagCodBarras(const std::string& tag) {
  static const char* kTags[] = {"<ean8>",    "<ean13>",   "<std>",     "<inter>",   "<code11>", "<code39>",
                                "<code93>",  "<code128>", "<upca>",    "<upce>",    "<codabar>", "<msi>",
                                "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};
  for (const char* t : kTags)
    if (tag == t) return true;
  return false;
}

}  // namespace

const char* ModeloNome(TKrvPosPrinterModelo m) {
  static const char* k[] = {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
                            "ppEscDiebold", "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
                            "ppEscGPrinter", "ppEscDatecs",  "ppEscSunmi",    "ppExterno"};
  int i = static_cast<int>(m);
  return i >= 0 && i < kNumModelos ? k[i] : "ppTexto";
}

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
        if (c >= 32 && c <= 126) r.push_back(static_cast<char>(c));
        else r += "[" + std::to_string(c) + "]";
    }
  }
  return r;
}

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
  p.SettingsLoaded();
}

// ---- Buffer

void TKrvPosBuffer::Add(const std::string& linha) {
  linhas_.push_back(linha);
  Mudou();
}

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
  if (linhas_.empty()) return;
  linhas_.clear();
  Mudou();
}

// ---- Component

TKrvPosPrinter::TKrvPosPrinter() {
  device_.Name = "KrvDevice";
  device_.TimeOut = 300;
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
  try {
    LiberarHook();
  } catch (...) {
  }
  buffer_.OnChange = nullptr;
}

void TKrvPosPrinter::Pausa(int ms) const {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TKrvPosPrinter::SetModelo(TKrvPosPrinterModelo valor) {
  if (valor == modelo_) return;
  if (ativo_) Desativar();
  GravarLog(std::string("SetModelo(") + ModeloNome(valor) + ")");
  if (valor == M::ppExterno && !modeloExterno_) throw EPosPrinterException("Nenhum Modelo Externo atribuído");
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
  if (tipoUsb != TKrvTipoDispositivoUSB::tduDesconhecido && tipoUsb != TKrvTipoDispositivoUSB::tduImpressoraPos)
    throw EPosPrinterException("Porta: " + device_.Porta() + " não está conectada a uma Impressora");
  if (protocolo > 0 && protocolo < kNumModelos) SetModelo(static_cast<M>(protocolo));

  device_.Ativar();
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

void TKrvPosPrinter::AtivarPorta() {
  GravarLog("Ativando a porta: " + device_.Porta());
  if (!device_.Ativo()) device_.Ativar();
}

void TKrvPosPrinter::DesativarPorta() {
  GravarLog("Desativando a porta: " + device_.Porta());
  if (device_.Ativo()) device_.Desativar();
  if (!device_.IsSerialPort()) Inicializada = false;
}

int32_t TKrvPosPrinter::ColunasFonteCondensada() const {
  return static_cast<int32_t>(ColunasFonteNormal / posPrinter_->RazaoColunaFonte.Condensada);
}

int32_t TKrvPosPrinter::ColunasFonteExpandida() const {
  return static_cast<int32_t>(ColunasFonteNormal / posPrinter_->RazaoColunaFonte.Expandida);
}

int32_t TKrvPosPrinter::Colunas() const {
  if (FonteStatus.Tem(F::ftCondensado)) return ColunasFonteCondensada();
  if (FonteStatus.Tem(F::ftExpandido)) return ColunasFonteExpandida();
  return ColunasFonteNormal;
}

int32_t TKrvPosPrinter::CalcularAlturaTexto(int32_t linhas) const {
  int32_t e = EspacoEntreLinhas == 0 ? 60 : EspacoEntreLinhas;
  return linhas * (e + 2);
}

int32_t TKrvPosPrinter::CalcularLinhasAltura(int32_t altura) const {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(altura) / (EspacoEntreLinhas + 2)));
}

void TKrvPosPrinter::AoMudarBuffer() {
  if (LinhasBuffer > 0 && buffer_.Count() > LinhasBuffer) {
    GravarLog("Esvaziando Buffer: " + std::to_string(buffer_.Count()) + " linhas");
    Imprimir("", false, true, true, 1);
  }
}

void TKrvPosPrinter::Imprimir(const std::string& texto, bool pulaLinha, bool decodificarTags, bool codificarPagina,
                              int copias) {
  try {
    if (!ControlePorta && !ativo_) throw EPosPrinterException("Não está Ativo");
    if (!ativo_) Ativar();
    if (VerificarImpressora) {
      TKrvPosPrinterStatus st = LerStatusImpressora(1);
      std::string msg;
      if (st.Tem(S::stTampaAberta)) msg = "com Tampa Aberta";
      else if (st.Tem(S::stSemPapel)) msg = "Sem Papel";
      else if (st.Tem(S::stOffLine)) msg = "Desligada";
      else if (st.Tem(S::stErro)) msg = "em Erro";
      if (!msg.empty()) throw EPosPrinterException("Impressora " + msg);
    }
  } catch (...) {
    buffer_.Clear();
    throw;
  }

  std::string juntas;
  const auto& linhas = buffer_.Linhas();
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (i) juntas += posPrinter_->Cmd.PuloDeLinha;
    juntas += linhas[i];
  }
  buffer_.Clear();
  ByteString dados = Utf8ParaCp1252(juntas) + Utf8ParaCp1252(texto);

  GravarLog("Imprimir, Copias:" + std::to_string(copias) + ", DecodificarTags:" + (decodificarTags ? "SIM" : "NAO") +
            ", TraduzirTags:" + (tags_.TraduzirTags ? "SIM" : "NAO"));
  GravarLog(dados, true);

  if (codificarPagina) dados = CodificarPaginaDeCodigo(dados);

  const ByteString& pulo = posPrinter_->Cmd.PuloDeLinha;
  if (pulo != "\r\n") Substituir(dados, "\r\n", pulo);
  if (pulo != "\r") Substituir(dados, "\r", pulo);
  if (pulo != "\n") Substituir(dados, "\n", pulo);
  if (pulaLinha) dados += pulo;
  if (decodificarTags) dados = DecodificarTags(dados);
  for (int i = 0; i < copias; ++i) EnviarStringDevice(dados);
}

void TKrvPosPrinter::ImprimirLinha(const std::string& texto) { Imprimir(texto, true, true, true, 1); }

void TKrvPosPrinter::ImprimirCmd(const ByteString& cmd) {
  if (buffer_.Count() > 0) Imprimir("", false, true, true, 1);
  if (!cmd.empty()) EnviarStringDevice(cmd);
}

void TKrvPosPrinter::Inicializar() {
  GravarLog("Inicializar");
  ImprimirCmd(posPrinter_->ComandoInicializa());
  Inicializada = true;
}

void TKrvPosPrinter::Reset() {
  GravarLog("Reset");
  ImprimirCmd(posPrinter_->Cmd.Zera);
  Inicializada = false;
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
  if (numLinhas == 0) numLinhas = LinhasEntreCupons;
  ImprimirCmd(posPrinter_->ComandoPuloLinhas(numLinhas));
}

void TKrvPosPrinter::CortarPapel(bool parcial) {
  GravarLog(std::string("CortarPapel(") + (parcial ? "Parcial" : "Total") + ")");
  ImprimirCmd(parcial ? posPrinter_->Cmd.CorteParcial : posPrinter_->Cmd.CorteTotal);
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
  buffer_.linhas_ = lista;
  buffer_.linhas_.insert(buffer_.linhas_.begin(), "</zera><c><ignorar_tags>");
  buffer_.linhas_.push_back("</ignorar_tags>");
  buffer_.linhas_.push_back("</corte_total>");
  Imprimir("", false, true, true, 1);
}

ByteString TKrvPosPrinter::CodificarPaginaDeCodigo(const ByteString& texto) const {
  return Cp1252ParaPagina(texto, PaginaDeCodigo);
}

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
      Inicializada = seq.empty() || dados.find(seq) != std::string::npos;
      if (!Inicializada && dados != posPrinter_->Cmd.Zera) {
        GravarLog("EnviarStringDevice - Inicializando: " + seq, true);
        dados = seq + dados;
        Inicializada = true;
      }
    }
    bool tratado = false;
    if (OnEnviarStringDevice) OnEnviarStringDevice(dados, tratado);
    if (tratado) {
      GravarLog("OnEnviarStringDevice(" + dados + ")", true);
    } else {
      GravarLog("EnviarStringDevice(" + dados + ")", true);
      device_.EnviaString(dados);
    }
  } catch (...) {
    if (ControlePorta) DesativarPorta();
    throw;
  }
  if (ControlePorta) DesativarPorta();
}

void TKrvPosPrinter::GravarLog(const std::string& linha0, bool traduz, bool adicionaTempo) {
  std::string linha = traduz ? TraduzirControles(linha0) : linha0;
  bool tratado = false;
  if (OnGravarLog) OnGravarLog(linha, tratado);
  if (tratado || ArqLOG.empty()) return;
  try {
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

// ---- Tag translation

void TKrvPosPrinter::DoTraduzirTag(const std::string& tag, ByteString& r) {
  r.clear();
  TKrvPosPrinterClass* cs = posPrinter_;
  if (cs->TagsNaoSuportadas.Contem(tag)) return;
  const TKrvPosComandos& c = cs->Cmd;
  if (!cs->TraduzirTag(tag, r)) {
    if (tag == "<e>") r = cs->ComandoFonte(F::ftExpandido, true);
    else if (tag == "</e>") r = cs->ComandoFonte(F::ftExpandido, false);
    else if (tag == "<a>") r = cs->ComandoFonte(F::ftAlturaDupla, true);
    else if (tag == "</a>") r = cs->ComandoFonte(F::ftAlturaDupla, false);
    else if (tag == "<n>") r = cs->ComandoFonte(F::ftNegrito, true);
    else if (tag == "</n>") r = cs->ComandoFonte(F::ftNegrito, false);
    else if (tag == "<s>") r = cs->ComandoFonte(F::ftSublinhado, true);
    else if (tag == "</s>") r = cs->ComandoFonte(F::ftSublinhado, false);
    else if (tag == "<c>") r = cs->ComandoFonte(F::ftCondensado, true);
    else if (tag == "</c>") r = cs->ComandoFonte(F::ftCondensado, false);
    else if (tag == "<i>") r = cs->ComandoFonte(F::ftItalico, true);
    else if (tag == "</i>") r = cs->ComandoFonte(F::ftItalico, false);
    else if (tag == "<in>") r = cs->ComandoFonte(F::ftInvertido, true);
    else if (tag == "</in>") r = cs->ComandoFonte(F::ftInvertido, false);
    else if (tag == "</fa>") r = cs->ComandoFonte(F::ftFonteB, false);
    else if (tag == "</fb>") r = cs->ComandoFonte(F::ftFonteB, true);
    else if (tag == "</ae>") r = c.AlinhadoEsquerda;
    else if (tag == "</ce>") r = c.AlinhadoCentro;
    else if (tag == "</ad>") r = c.AlinhadoDireita;
    else if (tag == "</fn>") r = c.FonteNormal;
    else if (tag == "</zera>") r = c.Zera + cs->ComandoInicializa();
    else if (tag == "</reset>") r = c.Zera;
    else if (tag == "</linha_simples>") r = std::string(static_cast<size_t>(std::max(0, Colunas())), '-');
    else if (tag == "</linha_dupla>") r = std::string(static_cast<size_t>(std::max(0, Colunas())), '=');
    else if (tag == "</pular_linhas>") r = cs->ComandoPuloLinhas(LinhasEntreCupons);
    else if (tag == "</corte_parcial>" || (tag == "</corte>" && TipoCorte == TKrvPosTipoCorte::ctParcial))
      r = cs->ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? c.CorteParcial : ByteString());
    else if (tag == "</corte_total>" || (tag == "</corte>" && TipoCorte == TKrvPosTipoCorte::ctTotal))
      r = cs->ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? c.CorteTotal : ByteString());
    else if (tag == "</abre_gaveta>") r = cs->ComandoGaveta(1);
    else if (tag == "</beep>") r = c.Beep;
    else if (tag == "</logo>") r = ConfigLogo.IgnorarLogo ? ByteString() : cs->ComandoLogo();
    else if (tag == "</lf>") r = cs->ComandoPuloLinhas(1);
    else if (tag == "</cr>") r = "\x0D";
    else if (tag == "<mp>") r = c.LigaModoPagina;
    else if (tag == "</mp>") r = c.ImprimePagina + c.DesligaModoPagina;
    else if (tag == "</mp_imprimir>") r = c.ImprimePagina;
    else if (tag == "</mp_configurar>") r = cs->ComandoConfiguraModoPagina();
  }

  auto ligaDesliga = [&](const char* liga, const char* desliga, F f) {
    if (tag == liga) FonteStatus.Incluir(f);
    else if (tag == desliga) FonteStatus.Excluir(f);
  };
  ligaDesliga("<e>", "</e>", F::ftExpandido);
  ligaDesliga("<a>", "</a>", F::ftAlturaDupla);
  ligaDesliga("<n>", "</n>", F::ftNegrito);
  ligaDesliga("<s>", "</s>", F::ftSublinhado);
  ligaDesliga("<c>", "</c>", F::ftCondensado);
  ligaDesliga("<i>", "</i>", F::ftItalico);
  ligaDesliga("<in>", "</in>", F::ftInvertido);
  ligaDesliga("</fb>", "</fa>", F::ftFonteB);
  if (tag == "</ae>") Alinhamento = TKrvPosTipoAlinhamento::alEsquerda;
  else if (tag == "</ce>") Alinhamento = TKrvPosTipoAlinhamento::alCentro;
  else if (tag == "</ad>") Alinhamento = TKrvPosTipoAlinhamento::alDireita;
  else if (tag == "<mp>") ModoPagina = true;
  else if (tag == "</mp>") ModoPagina = false;
  else if (tag == "</fn>") FonteStatus = TKrvPosFonte{F::ftNormal};
  else if (tag == "</zera>" || tag == "</reset>") {
    Inicializada = tag == "</zera>";
    for (F f : {F::ftCondensado, F::ftExpandido, F::ftNegrito, F::ftSublinhado, F::ftInvertido, F::ftItalico,
                F::ftAlturaDupla})
      FonteStatus.Excluir(f);
  }
  GravarLog("TraduzirTag(" + tag + ") -> " + r, true);
}

ByteString TKrvPosPrinter::AjustarCodBarras(const ByteString& codigo, const std::string& tag0) const {
  std::string tag = MinusculasAscii(tag0);
  auto manter = [&](auto pred) {
    std::string r;
    for (char c : codigo)
      if (pred(static_cast<unsigned char>(c))) r.push_back(c);
    return r;
  };
  auto digito = [](unsigned char c) { return c >= '0' && c <= '9'; };
  auto ajustar = [](std::string d, size_t n) {
    if (d.size() < n) d.insert(0, n - d.size(), '0');
    else d.resize(n);
    return d;
  };
  std::string r;
  if (tag == "<upca>") r = ajustar(manter(digito), 11);
  else if (tag == "<ean13>") r = ajustar(manter(digito), 12);
  else if (tag == "<ean8>") r = ajustar(manter(digito), 7);
  else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>")
    r = manter(digito);
  else if (tag == "<code39>")
    r = manter([&](unsigned char c) {
      return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
             digito(c) || (c >= 'A' && c <= 'Z');
    });
  else if (tag == "<code93>") r = manter([](unsigned char c) { return c <= 127; });
  else if (tag == "<inter>") {
    r = manter(digito);
    if (r.size() % 2) r.insert(r.begin(), '0');
  } else if (tag == "<codabar>")
    r = manter([&](unsigned char c) {
      return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || digito(c) ||
             (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
    });
  else r = codigo;
  if (r.size() > 255) r.resize(255);
  return r;
}

int32_t TKrvPosPrinter::CalcularAlturaQRCode(const ByteString& dados) const {
  static const int kCap[] = {20, 38, 61, 90, 122, 154, 178, 221, 262, 311, 366, 419, 483, 528, 600};
  size_t n = dados.size();
  for (int v = 1; v <= 15; ++v)
    if (n < static_cast<size_t>(kCap[v - 1])) return (17 + 4 * v + 10) * 8;
  throw EPosPrinterException("QRCode muito grande");
}

std::string TKrvPosPrinter::ConfigurarRegiaoModoPagina(int32_t esquerda, int32_t topo, int32_t altura, int32_t largura,
                                                       TKrvPosDirecao direcao) const {
  auto bloco = [](const std::string& nome, int64_t v) {
    return "<" + nome + ">" + std::to_string(v) + "</" + nome + ">";
  };
  return bloco("mp_direcao", static_cast<int>(direcao)) + bloco("mp_esquerda", esquerda) + bloco("mp_topo", topo) +
         bloco("mp_altura", altura) + bloco("mp_largura", largura) + bloco("mp_espaco", EspacoEntreLinhas) +
         "</mp_configurar>";
}

ByteString TKrvPosPrinter::TraduzirBmp(const ByteString& conteudo) {
  std::string t = Aparar(conteudo);
  if (t.empty()) return {};
  bool arte = true;
  for (size_t i = 0; i < std::min<size_t>(10, t.size()); ++i)
    if (t[i] != '0' && t[i] != '1') arte = false;
  if (arte) {
    int32_t w, h;
    ByteString raster;
    LinhasBinariasParaRaster(DividirLinhas(t), w, h, raster);
    if (!raster.empty() && w > 0 && h > 0) return posPrinter_->ComandoImprimirImagemRasterStr(raster, w, h);
    return {};
  }
  if (EhBase64(t)) return posPrinter_->ComandoImprimirImagemStream(DecodificarBase64(t));
  return posPrinter_->ComandoImprimirImagemArquivo(t);
}

void TKrvPosPrinter::DoTraduzirTagBloco(const std::string& tag, const ByteString& conteudo, ByteString& r) {
  r = conteudo;
  TKrvPosPrinterClass* cs = posPrinter_;
  if (cs->TagsNaoSuportadas.Contem(tag)) return;
  if (!cs->TraduzirTagBloco(tag, conteudo, r)) {
    size_t colunas = static_cast<size_t>(std::max(0, Colunas()));
    if (tag == "<ae>") {
      r = conteudo.size() >= colunas ? conteudo.substr(0, colunas) : conteudo + std::string(colunas - conteudo.size(), ' ');
    } else if (tag == "<ad>") {
      r = conteudo.size() >= colunas ? conteudo.substr(0, colunas) : std::string(colunas - conteudo.size(), ' ') + conteudo;
    } else if (tag == "<ce>") {
      if (conteudo.size() >= colunas) {
        r = conteudo.substr(0, colunas);
      } else {
        size_t frente = (colunas - conteudo.size()) / 2;
        r = std::string(frente, ' ') + conteudo;
        r += std::string(colunas - r.size(), ' ');
      }
    } else if (tag == "<abre_gaveta>") {
      r = cs->ComandoGaveta(NumeroOu(conteudo, 1));
    } else if (tag == "<qrcode_tipo>") {
      ConfigQRCode.SetTipo(NumeroOu(conteudo, ConfigQRCode.Tipo()));
      r.clear();
    } else if (tag == "<qrcode_largura>") {
      ConfigQRCode.SetLarguraModulo(NumeroOu(conteudo, ConfigQRCode.LarguraModulo()));
      r.clear();
    } else if (tag == "<qrcode_error>") {
      ConfigQRCode.SetErrorLevel(NumeroOu(conteudo, ConfigQRCode.ErrorLevel()));
      r.clear();
    } else if (tag == "<qrcode>") {
      r = cs->ComandoQrCode(conteudo);
    } else if (tag == "<bmp>") {
      r = TraduzirBmp(conteudo);
    } else if (tag == "<mp_direcao>") {
      ConfigModoPagina.Direcao = static_cast<TKrvPosDirecao>(NumeroOu(conteudo, 0) & 0xFF);
      r.clear();
    } else if (tag == "<mp_esquerda>") {
      ConfigModoPagina.Esquerda = NumeroOu(conteudo, ConfigModoPagina.Esquerda);
      r.clear();
    } else if (tag == "<mp_topo>") {
      ConfigModoPagina.Topo = NumeroOu(conteudo, ConfigModoPagina.Topo);
      r.clear();
    } else if (tag == "<mp_altura>") {
      ConfigModoPagina.Altura = NumeroOu(conteudo, ConfigModoPagina.Altura);
      r.clear();
    } else if (tag == "<mp_espaco>") {
      ConfigModoPagina.EspacoEntreLinhas = static_cast<uint8_t>(NumeroOu(conteudo, ConfigModoPagina.EspacoEntreLinhas));
      r.clear();
    } else if (tag == "<mp_largura>") {
      ConfigModoPagina.Largura = NumeroOu(conteudo, ConfigModoPagina.Largura);
      r.clear();
    } else if (tag == "<mp_pos>") {
      size_t virgula = conteudo.find(',');
      TKrvPoint p;
      if (virgula == std::string::npos) {
        p.X = NumeroOu(conteudo, 0);
      } else {
        p.X = NumeroOu(conteudo.substr(0, virgula), 0);
        p.Y = NumeroOu(conteudo.substr(virgula + 1), 0);
      }
      r = cs->ComandoPosicionaModoPagina(p);
    } else if (tag == "<barra_mostrar>") {
      ConfigBarras.MostrarCodigo = LogicoOu(conteudo, ConfigBarras.MostrarCodigo);
      r.clear();
    } else if (tag == "<barra_largura>") {
      ConfigBarras.LarguraLinha = NumeroOu(conteudo, ConfigBarras.LarguraLinha);
      r.clear();
    } else if (tag == "<barra_altura>") {
      ConfigBarras.Altura = NumeroOu(conteudo, ConfigBarras.Altura);
      r.clear();
    } else if (tag == "<logo_imprimir>") {
      ConfigLogo.IgnorarLogo = !LogicoOu(conteudo, !ConfigLogo.IgnorarLogo);
      r.clear();
    } else if (tag == "<logo_kc1>") {
      ConfigLogo.KeyCode1 = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.KeyCode1));
      r.clear();
    } else if (tag == "<logo_kc2>") {
      ConfigLogo.KeyCode2 = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.KeyCode2));
      r.clear();
    } else if (tag == "<logo_fatorx>") {
      ConfigLogo.FatorX = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.FatorX));
      r.clear();
    } else if (tag == "<logo_fatory>") {
      ConfigLogo.FatorY = static_cast<uint8_t>(NumeroOu(conteudo, ConfigLogo.FatorY));
      r.clear();
    } else if (EhTagCodBarras(MinusculasAscii(tag))) {
      r = cs->ComandoCodBarras(tag, AjustarCodBarras(conteudo, tag));
    }
  }
  GravarLog("TraduzirTagBloco(" + tag + ", " + conteudo + ") -> " + r, true);
}

// ---- Status, information, exchanges

bool TKrvPosPrinter::PodeLerDaPorta() const {
  switch (device_.Tipo()) {
    case TKrvDeviceType::dtFile:
    case TKrvDeviceType::dtParallel:
    case TKrvDeviceType::dtRawPrinter: return false;
    default: return true;
  }
}

std::string TKrvPosPrinter::LogStatus(TKrvPosPrinterStatus s) const {
  std::string r = "   ";
  for (int i = 0; i < kNumTiposStatus; ++i)
    if (s.Tem(static_cast<S>(i))) r += std::string(StatusNome(static_cast<S>(i))) + ", ";
  return r;
}

TKrvPosPrinterStatus TKrvPosPrinter::LerStatusImpressora(int tentativas) {
  if (tentativas < 2) tentativas = 1;
  GravarLog("LerStatusImpressora( " + std::to_string(tentativas) + " )");
  TKrvPosPrinterStatus st;
  if (!PodeLerDaPorta()) {
    st.Incluir(S::stApenasEscrita);
    GravarLog(LogStatus(st));
    return st;
  }
  bool antes = ativo_;
  auto restaurar = [&] {
    SetAtivo(antes);
    if (ControlePorta) DesativarPorta();
  };
  try {
    Ativar();
    AtivarPorta();
    for (int i = 0; i < tentativas; ++i) {
      st = TKrvPosPrinterStatus();
      posPrinter_->LerStatus(st);
      if (!st.Tem(S::stErroLeitura)) break;
    }
    if (ConfigGaveta.SinalInvertido) st.Alternar(S::stGavetaAberta);
  } catch (...) {
    restaurar();
    throw;
  }
  restaurar();
  if (!st.Vazio()) GravarLog(LogStatus(st));
  return st;
}

std::string TKrvPosPrinter::LerInfoImpressora() {
  GravarLog("LerInfoImpressora");
  bool antes = ativo_;
  auto restaurar = [&] {
    SetAtivo(antes);
    if (ControlePorta) DesativarPorta();
  };
  std::string r;
  try {
    if (!PodeLerDaPorta())
      throw EPosPrinterException(std::string("Leitura de Informações não disponível na porta: ") +
                                 DeviceTypeNome(device_.Tipo()));
    Ativar();
    AtivarPorta();
    r = posPrinter_->LerInfo();
    if (!r.empty()) GravarLog("   " + r, true);
  } catch (...) {
    restaurar();
    throw;
  }
  restaurar();
  return r;
}

void TKrvPosPrinter::LerCapacidades() {
  if (!PodeLerDaPorta()) {
    temGuilhotina_ = temCheque_ = temAutenticacao_ = temMICR_ = -1;
    return;
  }
  std::string info = LerInfoImpressora();
  TKrvInfoList l;
  for (const std::string& linha : DividirLinhas(info)) {
    size_t eq = linha.find('=');
    if (eq != std::string::npos) l.Set(linha.substr(0, eq), linha.substr(eq + 1));
  }
  temGuilhotina_ = NumeroOu(l.Valor("Guilhotina"), 0);
  temCheque_ = NumeroOu(l.Valor("Cheque"), 0);
  temAutenticacao_ = NumeroOu(l.Valor("Autenticacao"), 0);
  temMICR_ = NumeroOu(l.Valor(" MICR"), 0);
}

int32_t TKrvPosPrinter::TemGuilhotina() {
  if (temGuilhotina_ == -2) LerCapacidades();
  return temGuilhotina_;
}
int32_t TKrvPosPrinter::TemCheque() {
  if (temCheque_ == -2) LerCapacidades();
  return temCheque_;
}
int32_t TKrvPosPrinter::TemAutenticacao() {
  if (temAutenticacao_ == -2) LerCapacidades();
  return temAutenticacao_;
}
int32_t TKrvPosPrinter::TemMICR() {
  if (temMICR_ == -2) LerCapacidades();
  return temMICR_;
}

ByteString TKrvPosPrinter::TxRx(const ByteString& cmd, uint8_t bytesToRead, int timeoutMs, bool waitForTerminator) {
  // An exchange needs the port open, also when a reading in between closed it (port control).
  if (!device_.Ativo()) device_.Ativar();
  device_.Limpar();
  GravarLog("TX -> " + cmd, true);
  int t = timeoutMs;
  if (t == 0) {
    t = device_.TimeOut;
    if (device_.IsTCPPort()) t = std::max(t, 1500);
  }
  int timeoutAntes = device_.TimeOut, intervaloAntes = device_.IntervaloAposByte;
  device_.TimeOut = t;
  device_.IntervaloAposByte = 0;
  ByteString r;
  try {
    if (!cmd.empty()) {
      device_.EnviaString(cmd);
      Pausa(10);
    }
    r = waitForTerminator ? device_.Ler(0, t, bytesToRead) : device_.Ler(bytesToRead, t);
  } catch (...) {
    device_.TimeOut = timeoutAntes;
    device_.IntervaloAposByte = intervaloAntes;
    throw;
  }
  device_.TimeOut = timeoutAntes;
  device_.IntervaloAposByte = intervaloAntes;
  GravarLog("RX <- " + r, true);
  return r;
}

// ---- USB hooks

void TKrvPosPrinter::LiberarHook() {
  device_.LimparHooks();
  if (hook_) {
    try {
      hook_->Shutdown();
    } catch (...) {
    }
    hook_.reset();
  }
}

void TKrvPosPrinter::EscolherHook() {
  if (device_.Tipo() != TKrvDeviceType::dtHook) {
    LiberarHook();
    return;
  }
  std::string porta = device_.Porta();
  std::string marca;
  size_t dois = porta.find(':');
  if (dois != std::string::npos) marca = Aparar(porta.substr(dois + 1));
  for (char& ch : marca) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto& registro = HooksRegistrados();
  if (marca.empty()) {
    for (auto& c : registro)
      if (c.CanInitilize && c.CanInitilize()) {
        marca = c.Brand;
        break;
      }
    if (marca.empty()) throw EPosPrinterException("Nenhuma biblioteca de modo USB encontrada");
  }
  if (hook_ && hook_->Brand() == marca) return;
  if (hook_) LiberarHook();
  const TKrvPosPrinterHookClass* classe = nullptr;
  for (auto& c : registro)
    if (c.Brand == marca) classe = &c;
  if (!classe) throw EPosPrinterException("Marca " + marca + ", não tem suporte em modo USB");
  hook_ = classe->Criar();
  SetModelo(hook_->PosPrinterModel);
  hook_->Init();
  TKrvPosPrinterHook* h = hook_.get();
  device_.HookAtivar = [h](const std::string& p) { h->Open(p); };
  device_.HookDesativar = [h] { h->Close(); };
  device_.HookEnviar = [h](const ByteString& d) { h->WriteData(d); };
  device_.HookLer = [h](int n, int t) { return h->ReadData(n, t); };
}

}  // namespace kv::printing
