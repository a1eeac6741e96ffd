// The payment-library simulator: a shared library with the PayGo Web entry points, scripted by a JSON
// scenario (file named by KRV_TEF_SIM_CENARIO), that keeps the host's state in a journal
// ("tef-sim-host.json") in the folder PW_iInit receives, so a restarted program meets the
// transaction it left pending. See README.md for the scenario format and what it cannot show.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "payment/pgweb_lib.h"

using Json = nlohmann::ordered_json;

namespace {

// Return codes.
constexpr int16_t OK = 0, FROMHOSTPENDTRN = -2599, FROMHOST = -2596, HOSTCONNERR = -2583, INVPARAM = -2499,
                  NOTINST = -2498, MOREDATA = -2497, NODATA = -2496, DISPLAY = -2495, INVCALL = -2494,
                  NOTHING = -2493, BUFOVFLW = -2492, CANCEL = -2491, TIMEOUT = -2490, TRNNOTINIT = -2488,
                  DLLNOTINIT = -2487, FALLBACK = -2486, WRITERR = -2485, PPCOMERR = -2484, NOMANDATORY = -2483,
                  INVALIDTRN = -2482;

// One PIN-pad capture and its scripted events. PW_iExecTransac sets `kind` and `eventos` when it
// asks for the capture; `ativo` turns true when the matching PW_iPP call starts it;
// PW_iPPEventLoop or PW_iPPAbort leaves the outcome in `concluido` and `resultado`, which the next
// PW_iExecTransac reads.
struct PinPad {
  bool ativo = false;
  int kind = 0;
  std::vector<std::string> eventos;
  std::size_t pos = 0;
  bool concluido = false;
  int16_t resultado = OK;
};

// The single state shared by the entry points. The helpers that work on it take no lock and expect
// the caller to hold `m`: std::mutex is not recursive, so locking again inside a helper would
// deadlock.
struct Estado {
  std::mutex m;
  bool iniciada = false;
  // Remembers a start refused without a message, so that PW_iGetResult can answer NODATA for the
  // message instead of DLLNOTINIT.
  bool initSemMensagem = false;
  std::string dir;
  Json cenario = Json::object();
  // What survives a restart: the journal as last read or changed. A change reaches the disk at the
  // next SalvarHost.
  Json host = Json::object();
  // Current transaction.
  bool aberta = false, executando = false;
  int oper = -1;
  // What the client sent with PW_iAddParam, by parameter number; `resultados` is what it can read
  // back with PW_iGetResult.
  std::map<int, std::string> params;
  std::map<int, std::string> resultados;
  // Index into Capturas() of the capture in course; it advances when that capture has been
  // answered for the last time.
  std::size_t captura = 0;
  int repeticao = 0;
  // True once the capture at `captura` has been handed to the client, which is when
  // ConferirResposta starts judging answers and the PIN-pad calls may start.
  bool aguardandoResposta = false;
  PinPad pp;
  // Set by PW_iPPAbort so that the next PW_iExecTransac answers CANCEL once, instead of reporting
  // that no transaction is open.
  bool abortada = false;
} g;

// Converts UTF-8 to one byte per character. For example "ã" is C3 A3: (0x03 << 6) | 0x23 gives
// 0xE3. A character beyond 255 becomes one '?', and the loop in the last branch skips its
// continuation bytes so that it does not become several.
std::string Latin1(const std::string& utf8) {
  std::string r;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      r += cp < 256 ? static_cast<char>(cp) : '?';
      ++i;
    } else {
      r += '?';
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return r;
}

// Formats the local time, moved by `somarSeg` seconds. The text must fit in 31 characters plus the
// terminator; the longest format used here gives 14.
std::string Agora(const char* fmt, int somarSeg = 0) {
  std::time_t t = std::time(nullptr) + somarSeg;
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, fmt, &tm);
  return b;
}

std::string ArquivoHost() { return g.dir + "tef-sim-host.json"; }

// Replaces the journal by writing a temporary file beside it and renaming that over the old one,
// so a process killed midway leaves the former journal under its name rather than half of a new
// one.
void SalvarHost() {
  const std::string f = ArquivoHost(), tmp = f + ".tmp";
  {
    // The enclosing block closes the stream before the fsync below; data still in the stream's
    // buffer would not be synced.
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << g.host.dump(2);
  }
  if (FILE* fp = std::fopen(tmp.c_str(), "rb")) {
    ::fsync(fileno(fp));
    std::fclose(fp);
  }
  std::rename(tmp.c_str(), f.c_str());
}

// A missing or unreadable journal starts as a new one. The three keys are put in place here
// because the rest of the code indexes them without checking.
void CarregarHost() {
  g.host = Json::object();
  std::ifstream in(ArquivoHost());
  if (in) {
    try {
      in >> g.host;
    } catch (...) {
      g.host = Json::object();
    }
  }
  if (!g.host.contains("transacoes")) g.host["transacoes"] = Json::array();
  if (!g.host.contains("requisicoes")) g.host["requisicoes"] = Json::array();
  if (!g.host.contains("seq")) g.host["seq"] = 1000;
}

// A variable not set, a file that cannot be opened or invalid JSON leaves an empty object, so the
// defaults at each value() call apply and a payment is approved.
void CarregarCenario() {
  g.cenario = Json::object();
  const char* f = std::getenv("KRV_TEF_SIM_CENARIO");
  if (!f || !*f) return;
  std::ifstream in(f);
  if (!in) return;
  try {
    in >> g.cenario;
  } catch (...) {
    g.cenario = Json::object();
  }
}

// Ends the process with SIGKILL when the variable names this point, so no destructor or handler
// runs. The points are "aprovacao", "confirmacao_antes" and "confirmacao_depois"; where each call
// stands relative to SalvarHost decides what a restarted program finds.
void Matar(const char* ponto) {
  const char* m = std::getenv("KRV_TEF_SIM_MATAR");
  if (m && std::strcmp(m, ponto) == 0) ::kill(::getpid(), SIGKILL);
}

void Dormir(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int Atraso() { return g.cenario.value("atraso_ms", 0); }

// The first transaction in the journal still waiting for its confirmation, including one left by
// an earlier process. The pointer goes into g.host and must not be kept across a change to the
// array.
Json* Pendente() {
  for (auto& t : g.host["transacoes"])
    if (t.value("estado", "") == "pendente") return &t;
  return nullptr;
}

// The amount in cents, or -1 when it was not sent or does not fit a number, so callers must treat
// a negative value as no amount.
long long Centavos() {
  auto it = g.params.find(37);
  if (it == g.params.end()) return -1;
  try {
    return std::stoll(it->second);
  } catch (...) {
    return -1;
  }
}

// The captures of the running operation: the scenario's list for the operation, or the defaults.
Json Capturas() {
  // Operations 33 and 32 have captures. Another operation gets an empty list, which takes
  // PW_iExecTransac straight to Terminar.
  if (g.oper == 33) {
    if (g.cenario.contains("capturas")) return g.cenario["capturas"];
    return Json::parse(R"([
      {"tipo": 3, "modo": 2, "eventos": ["DISPLAY:INSIRA OU PASSE O CARTAO", "OK"]},
      {"tipo": 6, "eventos": ["DISPLAY:SENHA:", "OK"]},
      {"tipo": 13, "eventos": ["OK"]}])");
  }
  if (g.oper == 32) {
    if (g.cenario.contains("capturas_admin")) return g.cenario["capturas_admin"];
    return Json::parse(R"([{"tipo": 1, "info": 2, "prompt": "SELECIONE A OPERACAO",
      "opcoes": [["TESTE DE COMUNICACAO", "20"], ["REIMPRESSAO", "16"], ["INSTALACAO", "1"]]}])");
  }
  return Json::array();
}

// Cuts the text to tamanho - 1 bytes, counted after the conversion to Latin-1. strncpy adds no
// terminator to a text it cuts, so the destination must already be zeroed, as PreencherRequisicao
// does.
void Copiar(char* destino, std::size_t tamanho, const std::string& utf8) {
  std::string s = Latin1(utf8);
  std::strncpy(destino, s.c_str(), tamanho - 1);
}

void PreencherRequisicao(const Json& c, PW_GetData& d) {
  // Must come first: it supplies the terminators Copiar relies on and clears the menu entries not
  // filled below.
  std::memset(&d, 0, sizeof d);
  d.bTipoDeDado = static_cast<uint8_t>(c.value("tipo", 0));
  // A card capture (type 3) without "info" is identified by 193. ConferirResposta and
  // PW_iExecTransac repeat this default and must agree with it, or the client's answer would not
  // be matched to the request.
  d.wIdentificador = static_cast<uint16_t>(c.value("info", d.bTipoDeDado == 3 ? 193 : 0));
  Copiar(d.szPrompt, sizeof d.szPrompt, c.value("prompt", ""));
  if (c.contains("opcoes")) {
    int i = 0;
    for (const auto& o : c["opcoes"]) {
      // Options past the fortieth are dropped.
      if (i >= 40) break;
      Copiar(d.vszTextoMenu[i], 41, o[0].get<std::string>());
      Copiar(d.vszValorMenu[i], 256, o[1].get<std::string>());
      ++i;
    }
    d.bNumOpcoesMenu = static_cast<uint8_t>(i);
  }
  Copiar(d.szMascaraDeCaptura, sizeof d.szMascaraDeCaptura, c.value("mascara", ""));
  d.bTiposEntradaPermitidos = static_cast<uint8_t>(c.value("tipos", 7));
  d.bTamanhoMinimo = static_cast<uint8_t>(c.value("min", 0));
  d.bTamanhoMaximo = static_cast<uint8_t>(c.value("max", 40));
  d.ulValorMinimo = c.value("valor_min", 0u);
  d.ulValorMaximo = c.value("valor_max", 0u);
  d.bOcultarDadosDigitados = static_cast<uint8_t>(c.value("ocultar", 0));
  d.bValidacaoDado = static_cast<uint8_t>(c.value("validacao", 0));
  d.bAceitaNulo = static_cast<uint8_t>(c.value("aceita_nulo", 0));
  Copiar(d.szValorInicial, sizeof d.szValorInicial, c.value("inicial", ""));
  d.bTeclasDeAtalho = static_cast<uint8_t>(c.value("atalhos", 0));
  Copiar(d.szMsgValidacao, sizeof d.szMsgValidacao, c.value("msg_validacao", "DADO INVALIDO"));
  Copiar(d.szMsgConfirmacao, sizeof d.szMsgConfirmacao, c.value("msg_confirmacao", ""));
  Copiar(d.szMsgDadoMaior, sizeof d.szMsgDadoMaior, c.value("msg_maior", "VALOR ACIMA DO MAXIMO"));
  Copiar(d.szMsgDadoMenor, sizeof d.szMsgDadoMenor, c.value("msg_menor", "VALOR ABAIXO DO MINIMO"));
  // The flag is inverted: a scenario that asks for the expiry (1, the default) gives 0 here.
  d.bCapturarDataVencCartao = static_cast<uint8_t>(c.value("pede_vencimento", 1) ? 0 : 1);
  d.ulTipoEntradaCartao = c.value("modo", 2u);
  d.bItemInicial = static_cast<uint8_t>(c.value("item_inicial", 0));
  d.bNumeroCapturas = static_cast<uint8_t>(c.value("capturas", 1));
  Copiar(d.szMsgPrevia, sizeof d.szMsgPrevia, c.value("msg_previa", ""));
}

// A date of the form DDMMAA (the card expiry MMAA is checked as 01MMAA).
bool DataValida(const std::string& d) {
  // Length and digits are checked first, so the conversions below cannot meet anything but two
  // digits each. The year is taken as 2000 to 2099.
  if (d.size() != 6 || d.find_first_not_of("0123456789") != std::string::npos) return false;
  const int dia = std::atoi(d.substr(0, 2).c_str()), mes = std::atoi(d.substr(2, 2).c_str()),
            ano = 2000 + std::atoi(d.substr(4, 2).c_str());
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mes < 1 || mes > 12 || dia < 1) return false;
  const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
  // For 290224 the year is 2024, a leap year, and 29 <= 28 + 1 holds; for 290223 the limit stays
  // 28 and the date is refused.
  return dia <= dias[mes - 1] + (mes == 2 && bissexto ? 1 : 0);
}

// An answer to the capture the library asked for, checked as the library checks it: a menu takes
// only one of the values it offered, a typed answer the lengths and the date form of its request.
int16_t ConferirResposta(uint16_t param, const std::string& v, const Json& caps) {
  // Judged even when no capture is waiting. "1228" is checked as 011228 and passes; "1328" fails
  // on month 13.
  if (param == 194 && (v.size() != 4 || !DataValida("01" + v))) return INVPARAM;  // card expiry, MMAA
  // Parameters sent before the first capture is requested are not answers, so there is nothing to
  // compare them with.
  if (!g.aguardandoResposta || g.captura >= caps.size()) return OK;
  const Json& c = caps[g.captura];
  const int kind = c.value("tipo", 0);
  // A parameter other than the one asked for is accepted without being judged against the capture.
  if (param != c.value("info", kind == 3 ? 193 : 0)) return OK;
  if (kind == 1) {
    for (const auto& o : c.value("opcoes", Json::array()))
      if (o.size() > 1 && o[1] == v) return OK;
    return INVPARAM;
  }
  if (kind != 2) return OK;
  // An empty answer escapes the minimum length only when the scenario allows null.
  const bool nulo = v.empty() && c.value("aceita_nulo", 0) != 0;
  if (!nulo && v.size() < c.value("min", 0u)) return INVPARAM;
  if (v.size() > c.value("max", 40u)) return INVPARAM;
  const int validacao = c.value("validacao", 0);
  if (validacao == 4 && (v.size() != 4 || !DataValida("01" + v))) return INVPARAM;  // MMAA
  if (validacao == 5 && !DataValida(v)) return INVPARAM;                             // DDMMAA
  return OK;
}

// The capture types answered through the PIN pad, with a starting call and PW_iPPEventLoop,
// instead of by PW_iAddParam. A type added here also needs a function that starts it, or its
// capture could not be completed.
bool PinPadKind(int k) { return k == 3 || k == 5 || k == 6 || k == 9 || k == 10 || k == 11 || k == 13 || k == 14 || k == 16 || k == 19; }

// Builds the results of an approved payment from the parameters and the scenario, then records the
// transaction as pending. It stays so until PW_iConfirmation settles it, and meanwhile
// PW_iExecTransac refuses new operations that reach the host.
void FinalizarAprovada() {
  const long long centavos = Centavos();
  const Json& c = g.cenario;
  // The identifiers derive from one sequence kept in the journal, so they do not repeat after a
  // restart. From the initial 1000 the first approval gives request "1001", "NSU101001" and
  // "L701001".
  int seq = g.host["seq"].get<int>() + 1;
  g.host["seq"] = seq;
  const std::string reqnum = std::to_string(seq);
  const std::string nsu = "NSU" + std::to_string(100000 + seq);
  const std::string locref = "L" + std::to_string(700000 + seq);
  const std::string rede = g.params.count(53) ? g.params[53] : c.value("rede", std::string("DEMO"));
  int tipo = 1;
  if (g.params.count(41)) {
    int t = std::atoi(g.params[41].c_str());
    // The parameter is a set of bits and the lowest known one wins: 6 gives 2, 3 gives 1, and 8
    // falls back to 1. The scenario's "tipo_cartao" then overrides the result.
    tipo = (t & 1) ? 1 : (t & 2) ? 2 : (t & 4) ? 4 : 1;
  }
  tipo = c.value("tipo_cartao", tipo);
  auto& r = g.resultados;
  r.clear();
  r[37] = std::to_string(centavos);
  r[38] = g.params.count(38) ? g.params[38] : "986";
  r[39] = "2";
  if (g.params.count(40)) r[40] = g.params[40];
  // A digital wallet payment has no card, so the card type, the brand and the masked number are
  // left out, and a code text is supplied in 8055 further down.
  const bool carteira = g.params.count(7969) && g.params[7969] == "8";
  if (!carteira) r[41] = std::to_string(tipo);
  r[42] = carteira ? "CARTEIRA DIGITAL" : tipo == 2 ? "DEBITO" : tipo == 4 ? "VOUCHER" : "CREDITO";
  r[49] = Agora("%Y%m%d%H%M%S");
  r[50] = reqnum;
  r[53] = rede;
  r[54] = "123456";
  if (g.params.count(59)) r[59] = g.params[59];
  if (g.params.count(60)) r[60] = g.params[60];
  r[66] = "TRANSACAO APROVADA";
  r[67] = "1";
  r[68] = locref;
  r[69] = nsu;
  r[70] = "A" + std::to_string(seq);
  r[72] = Agora("%Y%m%d%H%M%S");
  if (!carteira) {
    r[75] = c.value("bandeira", std::string(tipo == 2 ? "MAESTRO" : tipo == 4 ? "ALELO" : "VISA"));
    r[200] = "411111******1111";
  }
  char valor[32];
  // Splits the cents with integers, avoiding rounding: 1205 becomes "12,05".
  std::snprintf(valor, sizeof valor, "%lld,%02lld", centavos / 100, centavos % 100);
  r[82] = std::string("KORVESSA SIMULADOR\r\nVALOR: R$ ") + valor + "\r\nNSU: " + nsu + "\r\n";
  r[83] = std::string("VIA ESTABELECIMENTO\r\nVALOR: R$ ") + valor + "\r\nNSU: " + nsu + "\r\n";
  r[84] = std::string("VIA CLIENTE\r\nVALOR: R$ ") + valor + "\r\nNSU: " + nsu + "\r\n";
  r[32516] = Agora("%y%m%d%H%M%S", 3600);
  if (c.contains("campos"))
    for (auto& [k, v] : c["campos"].items()) r[std::atoi(k.c_str())] = v.get<std::string>();
  if (g.params.count(8055) == 0 && r.count(8055) == 0 && carteira) r[8055] = "00020101021226SIMULADOR" + nsu;
  Json t = {{"reqnum", reqnum}, {"locref", locref}, {"extref", nsu}, {"virtmerch", r[54]}, {"authsyst", rede},
            {"valor", centavos}, {"identificador", g.params.count(40) ? g.params[40] : ""}, {"estado", "pendente"}};
  // Saved before the kill point, so a process stopped at "aprovacao" comes back to a journal
  // holding this pending transaction.
  g.host["transacoes"].push_back(t);
  SalvarHost();
  Matar("aprovacao");
}

// Decides how an operation ends once its captures are done. Approval and denial are tested first
// and concern operation 33; the scripted failures that follow apply to other operations too.
int16_t Terminar() {
  const Json& c = g.cenario;
  const std::string res = c.value("resultado", std::string("aprovada"));
  const long long centavos = Centavos();
  // Denies by the last two digits of the amount: with 51, an amount of 10051 is denied and 10050
  // is not. The default -1 turns the rule off, and a match denies even when "resultado" names
  // another outcome.
  const int negar = c.value("negar_centavos_final", -1);
  // The caller still holds the mutex during this pause, so calls from other threads that need it
  // wait until it ends.
  Dormir(c.value("atraso_aprovacao_ms", 0));
  g.executando = false;
  if (g.oper == 33 && res == "aprovada" && !(negar >= 0 && centavos >= 0 && centavos % 100 == negar)) {
    FinalizarAprovada();
    return OK;
  }
  g.resultados.clear();
  if (g.oper == 33 && (res == "negada" || (negar >= 0 && centavos % 100 == negar))) {
    g.resultados[66] = "TRANSACAO NEGADA PELO EMISSOR";
    g.resultados[116] = "TRANSACAO NEGADA";
    return FROMHOST;
  }
  if (res == "erro_pinpad") {
    g.resultados[66] = "ERRO PINPAD - VERIFIQUE A CONEXAO";
    return -2580;
  }
  if (res == "falha_host") {
    g.resultados[66] = "FALHA NA CONEXAO COM O AUTORIZADOR";
    return HOSTCONNERR;
  }
  // The results were cleared above, so the client finds no message for this failure.
  if (res == "falha_sem_mensagem") return HOSTCONNERR;
  // A "resultado" not recognised above ends a payment as cancelled, while another operation
  // concludes normally.
  if (g.oper == 33) {
    g.resultados[66] = "OPERACAO CANCELADA";
    g.resultados[116] = "OPERACAO CANCELADA";
    return CANCEL;
  }
  g.resultados[66] = "OPERACAO CONCLUIDA";
  return OK;
}

}  // namespace

extern "C" {

// Reads the scenario again at each call, so scripted start failures take effect before the folder
// or the journal is looked at.
__attribute__((visibility("default"))) int16_t PW_iInit(const char* dir) {
  std::lock_guard<std::mutex> l(g.m);
  CarregarCenario();
  if (g.cenario.value("falha_init", false)) return WRITERR;
  g.initSemMensagem = g.cenario.value("falha_init_sem_mensagem", false);
  if (g.initSemMensagem) return INVPARAM;
  g.dir = dir ? dir : "";
  // ArquivoHost simply joins the folder and the file name, so "/tmp/tef" has to become
  // "/tmp/tef/".
  if (!g.dir.empty() && g.dir.back() != '/') g.dir += '/';
  // A second start without PW_End is refused before the journal is read again, so the state in
  // memory is kept.
  if (g.iniciada) return INVCALL;
  CarregarHost();
  g.iniciada = true;
  return OK;
}

// Results are held in UTF-8 and converted as they are read. An absent one gives NODATA, which
// differs from a result present but empty.
__attribute__((visibility("default"))) int16_t PW_iGetResult(int16_t info, char* buf, uint32_t tam) {
  std::lock_guard<std::mutex> l(g.m);
  // A start refused without a message: the result message reads as absent.
  if (!g.iniciada && g.initSemMensagem && info == 66) return NODATA;
  if (!g.iniciada) return DLLNOTINIT;
  if (info == 32516 && g.cenario.value("falha_tempo_ocioso", false)) return INVCALL;
  auto it = g.resultados.find(static_cast<uint16_t>(info));
  if (it == g.resultados.end()) return NODATA;
  std::string v = Latin1(it->second);
  // The size is measured after the conversion and includes the terminator; when the buffer is too
  // small nothing is written to it.
  if (v.size() + 1 > tam) return BUFOVFLW;
  std::memcpy(buf, v.c_str(), v.size() + 1);
  return OK;
}

// A scenario's "sem_mensagem" lists the calls refused without a result message; that list alone is read
// again from the scenario file at each such call, so a test can set it after the start.
bool RecusaSemMensagem(const char* chamada) {
  const char* f = std::getenv("KRV_TEF_SIM_CENARIO");
  if (!f || !*f) return false;
  std::ifstream in(f);
  Json cenario;
  try {
    in >> cenario;
  } catch (...) {
    return false;
  }
  const auto it = cenario.find("sem_mensagem");
  if (it == cenario.end() || !it->is_array()) return false;
  for (const auto& c : *it)
    if (c.is_string() && c.get<std::string>() == chamada) {
      // Removes the message of an earlier call, which the client would otherwise read as the
      // reason for this refusal.
      g.resultados.erase(66);
      return true;
    }
  return false;
}

// Opens an operation and discards the parameters, results and capture progress of the previous
// one, so results must be read before the next opening.
__attribute__((visibility("default"))) int16_t PW_iNewTransac(uint8_t oper) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (RecusaSemMensagem("PW_iNewTransac")) return INVCALL;
  // One transaction at a time: the open one must end (or be aborted) first.
  if (g.aberta) return INVCALL;
  // While the scenario says the terminal is not installed, only operation 1 can be opened.
  if (g.cenario.value("nao_instalado", false) && oper != 1) return NOTINST;
  g.aberta = true;
  g.executando = false;
  g.oper = oper;
  g.params.clear();
  g.resultados.clear();
  g.captura = 0;
  g.repeticao = 0;
  g.aguardandoResposta = false;
  g.pp = PinPad{};
  g.abortada = false;
  // A transaction that asks for its confirmation from its opening on (the reversal of a failed opening).
  if (g.cenario.value("confirmacao_na_abertura", false)) g.resultados[67] = "1";
  return OK;
}

// Stores a parameter, or the answer to the capture in course; sending it again replaces the former
// value. A refused value is not stored, so the next PW_iExecTransac asks for the same capture
// again.
__attribute__((visibility("default"))) int16_t PW_iAddParam(uint16_t param, const char* valor) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (RecusaSemMensagem("PW_iAddParam")) return INVCALL;
  if (!g.aberta) return TRNNOTINIT;
  std::string v = valor ? valor : "";
  // Amounts and counts are digits only, as the real library requires.
  if (param == 37 || param == 60 || param == 41 || param == 59 || param == 38) {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return INVPARAM;
    if (param == 60 && (std::atoi(v.c_str()) < 1 || std::atoi(v.c_str()) > 99)) return INVPARAM;
  }
  if (const int16_t r = ConferirResposta(param, v, Capturas()); r != OK) return r;
  g.params[param] = v;
  return OK;
}

// Called repeatedly for one transaction. The first call validates and records the request; each
// call then either returns MOREDATA with one capture to answer or, when none is left, ends the
// operation through Terminar.
__attribute__((visibility("default"))) int16_t PW_iExecTransac(PW_GetData* dados, int16_t* num) {
  std::unique_lock<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (!g.aberta && g.abortada) {
    // The transaction aborted by PW_iPPAbort ends with the cancellation.
    g.abortada = false;
    g.resultados[116] = "OPERACAO CANCELADA";
    return CANCEL;
  }
  if (!g.aberta) return TRNNOTINIT;
  // Sleeps with the mutex held, as the pause in Terminar does.
  Dormir(Atraso());
  // Runs on the first call of a transaction only; later calls go straight on to the captures.
  if (!g.executando) {
    g.executando = true;
    // These four parameters must be sent before the first call. Without them the transaction is
    // closed, and the client has to open another.
    for (int p : {21, 22, 23, 36})
      if (!g.params.count(p)) {
        g.resultados[66] = "PARAMETROS OBRIGATORIOS AUSENTES";
        g.aberta = false;
        return NOMANDATORY;
      }
    // This operation and operation 0 end here, before the journal is touched, so they work even
    // while a transaction is pending.
    if (g.oper == 252) {
      g.resultados[66] = g.cenario.value("versao", std::string("0004.0000.0082.0005"));
      g.aberta = false;
      return OK;
    }
    if (g.oper == 0) {
      g.resultados[66] = "PINPAD CONECTADO";
      g.aberta = false;
      return OK;
    }
    // Recorded before the pending check, so a request refused by it appears in the journal too.
    Json req = {{"operacao", g.oper}, {"parametros", Json::object()}};
    for (auto& [k, v] : g.params) req["parametros"][std::to_string(k)] = v;
    g.host["requisicoes"].push_back(req);
    // An unsettled transaction blocks the new one. Its identifiers go into the results so that the
    // client can pass them to PW_iConfirmation and then start again.
    if (Json* p = Pendente()) {
      g.resultados.clear();
      g.resultados[32517] = (*p)["authsyst"];
      g.resultados[32518] = (*p)["virtmerch"];
      g.resultados[32519] = (*p)["reqnum"];
      g.resultados[32520] = (*p)["locref"];
      g.resultados[32521] = (*p)["extref"];
      g.resultados[66] = "EXISTE TRANSACAO PENDENTE";
      g.aberta = false;
      SalvarHost();
      return FROMHOSTPENDTRN;
    }
    SalvarHost();
    // Centavos gives -1 for a missing amount, so this refuses that case together with zero.
    if (g.oper == 33 && Centavos() <= 0) {
      g.resultados[66] = "VALOR INVALIDO";
      g.aberta = false;
      return INVPARAM;
    }
  }
  Json caps = Capturas();
  // Passes over captures already answered and leaves at the first one that still needs something
  // from the client.
  while (g.captura < caps.size()) {
    const Json& c = caps[g.captura];
    const int kind = c.value("tipo", 0);
    const int info = c.value("info", kind == 3 ? 193 : 0);
    if (g.aguardandoResposta) {
      bool respondida;
      // A PIN-pad capture is answered when its events have ended, or, for a card, when a typed
      // number arrived as 193. The other types wait for their own parameter.
      if (PinPadKind(kind))
        respondida = g.pp.concluido || (kind == 3 && g.params.count(193));
      else
        respondida = g.params.count(static_cast<uint16_t>(info)) > 0 || (kind == 12 && g.params.count(234));
      // Without an answer the code goes on below and sends the same request again.
      if (!respondida) {
        if (PinPadKind(kind) && g.abortada) {
          g.resultados[116] = "OPERACAO CANCELADA";
          g.aberta = false;
          return CANCEL;
        }
      } else {
        if (PinPadKind(kind) && g.pp.concluido && g.pp.resultado != OK) {
          if (g.pp.resultado == FALLBACK && kind == 3 && g.params.count(193)) {
            // typed card after a fallback: accepted
          } else {
            g.aberta = false;
            g.resultados[66] = "ERRO PINPAD";
            g.resultados[116] = g.pp.resultado == CANCEL ? "OPERACAO CANCELADA" : "ERRO PINPAD";
            return g.pp.resultado;
          }
        }
        // Types 18 and 20 may be asked several times. With "repeticoes" 3 the counter reads 1 and
        // 2 after the first two answers and the request is repeated; at 3 the capture is done. The
        // parameter is erased so that the old answer does not count for the next round.
        if ((kind == 18 || kind == 20) && ++g.repeticao < c.value("repeticoes", 1)) {
          g.params.erase(static_cast<uint16_t>(info));
        } else {
          g.repeticao = 0;
          ++g.captura;
          g.aguardandoResposta = false;
          g.pp = PinPad{};
          continue;
        }
      }
    }
    // Placed in the results before the request is returned, so the client can read the code while
    // it handles the capture.
    if (kind == 20 && !c.value("qrcode", std::string()).empty()) g.resultados[8055] = c["qrcode"];
    if (kind == 20 && g.resultados.count(8055) == 0) g.resultados[8055] = "00020101021226SIMULADORQR";
    PreencherRequisicao(c, dados[0]);
    *num = 1;
    g.aguardandoResposta = true;
    // The capture is prepared but not active: the client must make the PW_iPP call for this type
    // before PW_iPPEventLoop accepts it. Without "eventos" the script is a single OK.
    if (PinPadKind(kind)) {
      g.pp = PinPad{};
      g.pp.kind = kind;
      if (c.contains("eventos"))
        for (auto& e : c["eventos"]) g.pp.eventos.push_back(e);
      else
        g.pp.eventos = {"OK"};
    }
    return MOREDATA;
  }
  // Closed before the outcome is known, so a new transaction may be opened whether this one is
  // approved or not.
  g.aberta = false;
  return Terminar();
}

// Settles a pending transaction of the journal. It needs no open transaction, so a restarted
// program can settle what it left behind. The request number and the two references must match,
// with null read as empty; `vm` and `as` are not compared.
__attribute__((visibility("default"))) int16_t PW_iConfirmation(uint32_t status, const char* req, const char* loc,
                                                                 const char* ext, const char* vm, const char* as) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (RecusaSemMensagem("PW_iConfirmation")) return INVCALL;
  Matar("confirmacao_antes");
  // Two codes confirm and the eight in the table undo; another code is refused before the journal
  // is searched.
  const bool confirma = status == 0x121 || status == 0x3221;
  static const uint32_t estornos[] = {0x3231, 0x13131, 0x23131, 0x33131, 0x43131, 0x73131, 0x83131, 0x93131};
  bool estorno = false;
  for (uint32_t e : estornos) estorno = estorno || e == status;
  if (!confirma && !estorno) return INVPARAM;
  for (auto& t : g.host["transacoes"]) {
    if (t["reqnum"] != std::string(req ? req : "") || t["locref"] != std::string(loc ? loc : "") ||
        t["extref"] != std::string(ext ? ext : ""))
      continue;
    // A transaction already settled is not changed again: leaving the loop here reports it as not
    // found.
    if (t["estado"] != "pendente") break;
    t["estado"] = confirma ? "confirmada" : "desfeita";
    t["status"] = status;
    // Saved before the second kill point. A process stopped at "confirmacao_depois" therefore
    // finds the transaction settled, while one stopped at "confirmacao_antes" finds it still
    // pending.
    SalvarHost();
    Matar("confirmacao_depois");
    return OK;
  }
  g.resultados[66] = "TRANSACAO NAO ENCONTRADA";
  return INVALIDTRN;
}

// Leaves a trace of the idle calls in the journal: their count, and a mark that stays once a call
// has come while `executando` was set.
__attribute__((visibility("default"))) int16_t PW_iIdleProc(void) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (g.executando) g.host["idle_em_transacao"] = true;
  g.host["idle"] = g.host.value("idle", 0) + 1;
  SalvarHost();
  return OK;
}

__attribute__((visibility("default"))) int16_t PW_iGetOperations(uint8_t, void*, int16_t*) { return NODATA; }

// Plays one scripted event per call. The client repeats it until it returns something that ends
// the capture, then goes back to PW_iExecTransac.
__attribute__((visibility("default"))) int16_t PW_iPPEventLoop(char* display, uint32_t tam) {
  std::string ev;
  {
    std::lock_guard<std::mutex> l(g.m);
    if (!g.iniciada) return DLLNOTINIT;
    if (!g.pp.ativo) return INVCALL;
    if (g.cenario.value("pinpad_perdido", false)) return PPCOMERR;
    // A script that runs out without an ending event completes with the stored result, which
    // starts as OK.
    if (g.pp.pos >= g.pp.eventos.size()) {
      g.pp.ativo = false;
      g.pp.concluido = true;
      return g.pp.resultado;
    }
    ev = g.pp.eventos[g.pp.pos++];
  }
  // Sleeps between the two locked sections, so that another thread can call PW_iPPAbort during the
  // pause.
  Dormir(g.cenario.value("atraso_evento_ms", 0));
  std::lock_guard<std::mutex> l(g.m);
  // Ends the capture and keeps its result, which PW_iExecTransac examines on its next call.
  auto fim = [&](int16_t r) {
    g.pp.ativo = false;
    g.pp.concluido = true;
    g.pp.resultado = r;
    return r;
  };
  if (ev == "OK") return fim(OK);
  // The capture stays active, so the next call reads the following event.
  if (ev == "NOTHING") return NOTHING;
  if (ev == "FALLBACK") return fim(FALLBACK);
  if (ev == "CANCEL" || ev == "TIMEOUT") {
    g.resultados[116] = ev == "CANCEL" ? "OPERACAO CANCELADA NO PINPAD" : "TEMPO ESGOTADO";
    return fim(ev == "CANCEL" ? CANCEL : TIMEOUT);
  }
  if (ev == "PPCOMERR") return PPCOMERR;
  if (ev.rfind("DISPLAY:", 0) == 0) {
    // Drops the eight characters of the "DISPLAY:" prefix: "DISPLAY:SENHA:" shows "SENHA:".
    std::string t = Latin1(ev.substr(8));
    std::strncpy(display, t.c_str(), tam - 1);
    return DISPLAY;
  }
  return NOTHING;
}

// Cancels the capture in course and closes the open transaction. The client learns of it at the
// next PW_iExecTransac, which returns CANCEL, unless it opens a new transaction first.
__attribute__((visibility("default"))) int16_t PW_iPPAbort(void) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (RecusaSemMensagem("PW_iPPAbort")) return INVCALL;
  if (g.cenario.value("pinpad_perdido", false)) return PPCOMERR;
  if (g.pp.ativo) {
    g.pp.ativo = false;
    g.pp.concluido = true;
    g.pp.resultado = CANCEL;
    g.abortada = true;
    g.resultados[116] = "OPERACAO CANCELADA";
    g.resultados[117] = "CANCELADA";
  }
  // The open transaction ends here (a PIN-pad capture in course or not): a new one may start.
  if (g.aberta) {
    g.aberta = false;
    g.executando = false;
    g.aguardandoResposta = false;
    g.abortada = true;
  }
  return OK;
}

// Starts the capture that PW_iExecTransac last asked for and rewinds its script. The type must be
// the requested one, and the index must be 0 because each MOREDATA carries a single request.
static int16_t IniciarPinPad(uint16_t indice, int kind) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (!g.aguardandoResposta || indice != 0 || g.pp.kind != kind) return INVPARAM;
  g.pp.ativo = true;
  g.pp.pos = 0;
  g.pp.concluido = false;
  g.pp.resultado = OK;
  return OK;
}

__attribute__((visibility("default"))) int16_t PW_iPPGetCard(uint16_t i) { return IniciarPinPad(i, 3); }
__attribute__((visibility("default"))) int16_t PW_iPPGetPIN(uint16_t i) { return IniciarPinPad(i, 6); }
__attribute__((visibility("default"))) int16_t PW_iPPGetData(uint16_t i) { return IniciarPinPad(i, 5); }
__attribute__((visibility("default"))) int16_t PW_iPPGoOnChip(uint16_t i) { return IniciarPinPad(i, 9); }
__attribute__((visibility("default"))) int16_t PW_iPPFinishChip(uint16_t i) { return IniciarPinPad(i, 10); }
__attribute__((visibility("default"))) int16_t PW_iPPConfirmData(uint16_t i) { return IniciarPinPad(i, 11); }
__attribute__((visibility("default"))) int16_t PW_iPPGenericCMD(uint16_t i) { return IniciarPinPad(i, 14); }

// Keeps the message in the journal, where it can be seen from outside the process.
__attribute__((visibility("default"))) int16_t PW_iPPDisplay(const char* msg) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  if (g.cenario.value("falha_display_sem_mensagem", false)) {
    g.resultados.erase(66);
    return PPCOMERR;
  }
  g.host["pinpad"] = msg ? msg : "";
  SalvarHost();
  return OK;
}

// Behaves as if the customer cancelled: an empty text and CANCEL, with no state changed.
__attribute__((visibility("default"))) int16_t PW_iPPGetUserData(uint16_t, uint8_t, uint8_t, int16_t, char* dados) {
  if (dados) dados[0] = 0;
  return CANCEL;
}
__attribute__((visibility("default"))) int16_t PW_iPPWaitEvent(uint32_t* ev) {
  if (ev) *ev = 0;
  return NOTHING;
}
__attribute__((visibility("default"))) int16_t PW_iPPRemoveCard(void) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  // Has no index to check and so does not go through IniciarPinPad; called out of turn it gives
  // INVCALL rather than INVPARAM.
  if (!g.aguardandoResposta || g.pp.kind != 13) return INVCALL;
  g.pp.ativo = true;
  g.pp.pos = 0;
  return OK;
}
__attribute__((visibility("default"))) int16_t PW_iTransactionInquiry(const char*, char* r, uint32_t) {
  if (r) r[0] = 0;
  return NODATA;
}

#ifndef TEF_SIM_SEM_OPCIONAIS
__attribute__((visibility("default"))) int16_t PW_iPPGetPINBlock(uint8_t, const char*, uint8_t, uint8_t, int16_t,
                                                                  const char*, char*) {
  return CANCEL;
}
__attribute__((visibility("default"))) int16_t PW_iPPCommTest(char* d, uint32_t, uint8_t* presente) {
  if (d) d[0] = 0;
  // The "pinpad_perdido" switch that makes the event loop fail shows here as an absent PIN pad,
  // while the call itself still returns OK.
  if (presente) *presente = g.cenario.value("pinpad_perdido", false) ? 0 : 1;
  return OK;
}
__attribute__((visibility("default"))) int16_t PW_iPPDataConfirmation(uint16_t i) { return IniciarPinPad(i, 16); }
__attribute__((visibility("default"))) int16_t PW_iPPTestKey(uint16_t i) { return IniciarPinPad(i, 19); }
__attribute__((visibility("default"))) int16_t PW_iWaitConfirmation(void) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iGetOperationsEx(uint8_t, void*, int16_t, int16_t*) { return NODATA; }
// Allows PW_iInit to run again and reload the journal. A pending transaction is not settled by it.
__attribute__((visibility("default"))) int16_t PW_End(void) {
  std::lock_guard<std::mutex> l(g.m);
  g.iniciada = false;
  g.aberta = false;
  return OK;
}
__attribute__((visibility("default"))) int16_t PW_iPPLoadImage(const char*, const char*) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iPPListImages(char* l, uint32_t) {
  if (l) l[0] = 0;
  return OK;
}
__attribute__((visibility("default"))) int16_t PW_iPPDeleteImage(const char*) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iPPDisplayLoadedImage(const char*) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iPPKeepDisplayImage(void) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iPPEndDisplayImage(void) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iPPSetIdleImage(const char* msg, const char* img) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  // Null arguments are stored as empty strings; the pair replaces the one set before.
  g.host["ocioso"] = {{"mensagem", msg ? msg : ""}, {"imagem", img ? img : ""}};
  SalvarHost();
  return OK;
}
__attribute__((visibility("default"))) int16_t PW_iPPStartMenu(void) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iPPAddMenuOption(const char*) { return OK; }
// No choice is simulated, so the menu ends as cancelled.
__attribute__((visibility("default"))) int16_t PW_iPPShowMenu(void) { return CANCEL; }
__attribute__((visibility("default"))) int16_t PW_iPPEndMenu(void) { return OK; }
__attribute__((visibility("default"))) int16_t PW_iSetEnvironment(int16_t ambiente) {
  std::lock_guard<std::mutex> l(g.m);
  if (!g.iniciada) return DLLNOTINIT;
  // 0 production, 1 homologation: any other value is refused.
  if (ambiente != 0 && ambiente != 1) return INVPARAM;
  g.host["ambiente"] = ambiente;
  SalvarHost();
  return OK;
}
#endif
}
