/*
 * Translates between the PayGo Web library's numeric codes and the program's own types, and turns
 * the code/value lines reported for a transaction into a filled response. Data enters through
 * CopiarDadosDaTransacao, which parses the lines, stores them in the response's Conteudo and calls
 * the virtual ConteudoToProperty. For TKrvTEFRespPayGoWeb that call walks the content once to set
 * the typed fields and then derives receipts and instalments. The instalments come after the walk
 * because they need the total, the local date and the NSU that it sets.
 */
#include "payment/krv_tef_paygo_comum.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "core/arredondamento.h"
#include "core/formas_pagamento.h"
#include "core/formato_br.h"
#include "payment/krv_tef_paygo_redes.h"

namespace kv::payment {

namespace {
#include "payment/pgweb_nomes.inc"

// Scans the table in order and returns the first match. The array size N is deduced, so tables of
// different lengths can be passed as they are. The null result lets callers tell an unknown code
// from a named one and build their "PREFIX_number" text.
template <std::size_t N>
const char* Buscar(const std::pair<int, const char*> (&tabela)[N], int code) {
  for (const auto& [c, n] : tabela)
    if (c == code) return n;
  return nullptr;
}

// Breaks receipt text at CR, LF or CRLF, counting the CRLF pair as one break. Blank lines inside
// the text are kept, but a final break adds no extra line: "A\r\n\r\nB\r\n" gives "A", "" and "B".
std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::string atual;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (c == '\r' || c == '\n') {
      r.push_back(atual);
      atual.clear();
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    } else {
      atual += c;
    }
  }
  if (!atual.empty()) r.push_back(atual);
  return r;
}

bool Branco(const std::string& s) { return Trim(s).empty(); }

}  // namespace

std::string PWINFONome(int code) {
  const char* n = Buscar(kPWINFO, code);
  return n ? n : "PWINFO_" + std::to_string(code);
}
// Asks the table itself, because PWINFONome returns a text for unknown codes too.
bool PWINFOTemNome(int code) { return Buscar(kPWINFO, code) != nullptr; }
std::string PWOPERNome(int code) {
  const char* n = Buscar(kPWOPER, code);
  return n ? n : "PWOPER_" + std::to_string(code);
}
std::string PWRETNome(int code) {
  const char* n = Buscar(kPWRET, code);
  return n ? n : "PWRET_" + std::to_string(code);
}
// The keys are the decimal forms of the header's PWCNF_ constants (289 is 0x121, 12849 is 0x3231),
// so a status added there needs a row here to get its name. They are uint32_t while Buscar takes
// int keys, hence the separate loop.
std::string PWCNFNome(uint32_t status) {
  static const std::pair<uint32_t, const char*> t[] = {
      {289, "PWCNF_CNF_AUTO"},         {12833, "PWCNF_CNF_MANU_AUT"},   {12849, "PWCNF_REV_MANU_AUT"},
      {78129, "PWCNF_REV_PRN_AUT"},    {143665, "PWCNF_REV_DISP_AUT"},  {209201, "PWCNF_REV_COMM_AUT"},
      {274737, "PWCNF_REV_ABORT"},     {471345, "PWCNF_REV_OTHER_AUT"}, {536881, "PWCNF_REV_PWR_AUT"},
      {602417, "PWCNF_REV_FISC_AUT"}};
  for (const auto& [c, n] : t)
    if (c == status) return n;
  return "PWCNF_" + std::to_string(status);
}
std::string PWDATNome(int code) {
  static const std::pair<int, const char*> t[] = {
      {1, "PWDAT_MENU"},     {2, "PWDAT_TYPED"},    {3, "PWDAT_CARDINF"},      {5, "PWDAT_PPENTRY"},
      {6, "PWDAT_PPENCPIN"}, {9, "PWDAT_CARDOFF"},  {10, "PWDAT_CARDONL"},     {11, "PWDAT_PPCONF"},
      {12, "PWDAT_BARCODE"}, {13, "PWDAT_PPREMCRD"}, {14, "PWDAT_PPGENCMD"},   {16, "PWDAT_PPDATAPOSCNF"},
      {17, "PWDAT_USERAUTH"}, {18, "PWDAT_DSPCHECKOUT"}, {19, "PWDAT_TSTKEY"}, {20, "PWDAT_DSPQRCODE"}};
  const char* n = Buscar(t, code);
  return n ? n : "PWDAT_" + std::to_string(code);
}
std::string PWTYPNome(int code) {
  static const std::pair<int, const char*> t[] = {{0, "PWTYP_ReadOnly"}, {1, "PWTYP_Numerico"}, {2, "PWTYP_Alfabetico"},
                                                  {3, "PWTYP_AlfaNume"}, {7, "PWTYP_AlfaNumEsp"}};
  const char* n = Buscar(t, code);
  return n ? n : "PWTYP_" + std::to_string(code);
}
std::string PWVALNome(int code) {
  static const std::pair<int, const char*> t[] = {{0, "PWVAL_Nenhuma"}, {1, "PWVAL_NaoVazio"}, {2, "PWVAL_Modulo10"},
                                                  {3, "PWVAL_CPF_CNPJ"}, {4, "PWVAL_MMAA"},     {5, "PWVAL_DDMMAA"},
                                                  {6, "PWVAL_DuplaDigitacao"}};
  const char* n = Buscar(t, code);
  return n ? n : "PWVAL_" + std::to_string(code);
}

// Only the two success states map to a confirmation. A value outside the listed states falls
// through to the manual reversal, the same result as tefstsErroDiverso, so an unexpected state
// never confirms a transaction.
uint32_t StatusTransacaoParaPWCNF(TKrvTEFStatusTransacao s) {
  switch (s) {
    case TKrvTEFStatusTransacao::tefstsSucessoAutomatico: return PWCNF_CNF_AUTO;
    case TKrvTEFStatusTransacao::tefstsSucessoManual: return PWCNF_CNF_MANU_AUT;
    case TKrvTEFStatusTransacao::tefstsErroImpressao: return PWCNF_REV_PRN_AUT;
    case TKrvTEFStatusTransacao::tefstsErroDispesador: return PWCNF_REV_DISP_AUT;
    case TKrvTEFStatusTransacao::tefstsErroEnergia: return PWCNF_REV_PWR_AUT;
    case TKrvTEFStatusTransacao::tefstsErroDiverso: return PWCNF_REV_MANU_AUT;
  }
  return PWCNF_REV_MANU_AUT;
}

// Operations without a case of their own, and tefopNenhuma, become 32, the header's PWOPER_ADMIN.
uint8_t OperacaoParaPWOPER(TKrvTEFOperacao o) {
  using O = TKrvTEFOperacao;
  switch (o) {
    case O::tefopPagamento: return 33;
    case O::tefopAdministrativo: return 32;
    case O::tefopTesteComunicacao: return 0;
    case O::tefopVersao: return 252;
    case O::tefopFechamento: return 40;
    case O::tefopCancelamento: return 34;
    case O::tefopReimpressao: return 16;
    case O::tefopPrePago: return 35;
    case O::tefopPreAutorizacao: return 41;
    case O::tefopConsultaSaldo: return 38;
    case O::tefopConsultaCheque: return 36;
    case O::tefopPagamentoConta: return 52;
    case O::tefopRelatResumido: return 21;
    case O::tefopRelatSintetico: return 17;
    case O::tefopRelatDetalhado: return 18;
    case O::tefopNenhuma: return 32;
  }
  return 32;
}

// Real, dollar and euro get the short numbers 0, 1 and 2. Another currency keeps just the low
// eight bits of its ISO number: 826 gives 826 - 3 * 256 = 58.
int ISO4217ParaMoeda(int iso) {
  switch (iso) {
    case 840: return 1;
    case 978: return 2;
    case 986: return 0;
    default: return iso & 0xFF;
  }
}

// Works in two passes: a single walk sets the fields that come straight from one code, then the
// steps after the loop handle what needs a priority between codes or several finished fields.
// Those later steps do not depend on the order in which the codes arrived.
void TKrvTEFRespPayGoWeb::ConteudoToProperty() {
  // These fields are cleared first because a code may be absent this time, and because the fee and
  // the cancellation date are built up with +=; without the reset a second run would add to the
  // first run's values.
  ImagemComprovante1aVia.clear();
  ImagemComprovante2aVia.clear();
  Debito = Credito = Digitado = false;
  TaxaServico = 0;
  DataHoraTransacaoCancelada = 0;

  for (int i = 0; i < Conteudo.Count(); ++i) {
    TKrvTEFLinha& l = Conteudo.GetLinha(i);
    const TKrvInformacao& inf = l.Informacao;
    switch (l.Identificacao) {
      case 17: SerialPOS = inf.AsBinary(); break;
      case 37: ValorTotal = inf.AsFloat(); break;
      case 38: Moeda = ISO4217ParaMoeda(inf.AsInteger()); break;
      case 40: DocumentoVinculado = inf.AsBinary(); break;
      case 41: {
        int n = inf.AsInteger();
        Credito = n == 1;
        Debito = n == 2;
        Voucher = n == 4;
        break;
      }
      case 42: Instituicao = inf.AsBinary(); break;
      case 49: DataHoraTransacaoLocal = inf.AsTimeStampSQL(); break;
      case 50:
        // The same information is kept twice, as a number for the batch and as text for the NSU,
        // where leading zeros would matter.
        NumeroLoteTransacao = inf.AsInt64();
        NSU_TEF = inf.AsBinary();
        break;
      case 53: {
        Rede = inf.AsBinary();
        // A blank name must not reach the lookup: it would equal the first table entry whose PayGo
        // Web name is empty and fill in that network's data.
        if (!Branco(Rede)) {
          if (const TKrvTEFPayGoRede* r = TabelaRedesPayGo().FindPGWeb(Rede)) {
            // The brand is only a provisional value here. Codes 53 and 75 fill it when it is still
            // empty, while code 196 overwrites whatever stands.
            if (NFCeSAT.Bandeira.empty()) NFCeSAT.Bandeira = r->NomePGWeb;
            NFCeSAT.CNPJCredenciadora = r->CNPJ;
            char buf[16];
            // Pads the fiscal code to three digits, so SAFRAPAY's 5 becomes "005".
            std::snprintf(buf, sizeof buf, "%03d", r->CodSATCFe);
            NFCeSAT.CodCredenciadora = buf;
          }
        }
        break;
      }
      case 54: Estabelecimento = inf.AsBinary(); break;
      case 59:
        // 2 and 4 are instalments, carried by the administrator or by the shop; 8 is post-dated
        // and 16 is other. Any remaining value counts as paid at once.
        switch (inf.AsInteger()) {
          case 2: ParceladoPor = TKrvTEFRespParceladoPor::parcADM; TipoOperacao = TKrvTEFRespTipoOperacao::opParcelado; break;
          case 4: ParceladoPor = TKrvTEFRespParceladoPor::parcLoja; TipoOperacao = TKrvTEFRespTipoOperacao::opParcelado; break;
          case 8: ParceladoPor = TKrvTEFRespParceladoPor::parcNenhum; TipoOperacao = TKrvTEFRespTipoOperacao::opPreDatado; break;
          case 16: ParceladoPor = TKrvTEFRespParceladoPor::parcNenhum; TipoOperacao = TKrvTEFRespTipoOperacao::opOutras; break;
          default: ParceladoPor = TKrvTEFRespParceladoPor::parcNenhum; TipoOperacao = TKrvTEFRespTipoOperacao::opAvista; break;
        }
        break;
      case 61: DataPreDatado = inf.AsDate(); break;
      case 67: Confirmar = Trim(inf.AsBinary()) == "1"; break;
      case 68: Finalizacao = inf.AsBinary(); break;
      case 69:
        NSU = inf.AsBinary();
        CodigoPSP = NSU;
        NFCeSAT.Autorizacao = NSU;
        break;
      case 70: CodigoAutorizacaoTransacao = inf.AsBinary(); break;
      case 72: DataHoraTransacaoHost = inf.AsTimeStampSQL(); break;
      case 73: Desconto = inf.AsFloat(); break;
      case 74: Saque = inf.AsFloat(); break;
      case 75:
        CodigoBandeiraPadrao = inf.AsBinary();
        if (NFCeSAT.Bandeira.empty()) NFCeSAT.Bandeira = CodigoBandeiraPadrao;
        break;
      // Two codes carry parts of the fee, so their amounts are summed.
      case 77:
      case 78: TaxaServico += inf.AsFloat(); break;
      // The cancellation date comes here and its time under code 115. Both are added to the same
      // zeroed field, so either may come first.
      case 87: DataHoraTransacaoCancelada += inf.AsDate(); break;
      case 88: NSUTransacaoCancelada = inf.AsBinary(); break;
      case 96: ValorOriginal = inf.AsFloat(); break;
      case 115: DataHoraTransacaoCancelada += inf.AsTime(); break;
      case 192: {
        int n = inf.AsInteger();
        Digitado = n == 1 || n == 256;
        break;
      }
      case 194: NFCeSAT.DataExpiracao = inf.AsBinary(); break;
      case 196:
        NomeAdministradora = inf.AsBinary();
        NFCeSAT.Bandeira = NomeAdministradora;
        break;
      case 7992: NFCeSAT.DonoCartao = inf.AsBinary(); break;
      case 8055: QRCode = inf.AsBinary(); break;
      case 48910: DataHoraTransacaoComprovante = inf.AsTimeStampSQL(); break;
      default: ProcessarTipoInterno(l); break;
    }
  }

  // Tries the full card number first, then codes 8002 and 200, moving on only while the result is
  // blank.
  SetPAN(Conteudo.LeInformacao(193, 0).AsString());
  if (Trim(PAN()).empty()) SetPAN(Conteudo.LeInformacao(8002, 0).AsString());
  if (Trim(PAN()).empty()) SetPAN(Conteudo.LeInformacao(200, 0).AsString());

  ConteudoToComprovantes();
  // Must follow the loop, since it reads ValorTotal, DataHoraTransacaoLocal and NSU.
  ConteudoToParcelas();

  // Code 61 is also the first instalment's due date, so it stays in DataPreDatado only for a
  // post-dated sale. ConteudoToParcelas reads the code from Conteudo and is not affected by the
  // clearing.
  if (TipoOperacao != TKrvTEFRespTipoOperacao::opPreDatado) DataPreDatado = 0;
  Confirmar = Confirmar || !QRCode.empty();
  Sucesso = Conteudo.LeInformacao(0, 0).AsInteger() == 0;
  if (Sucesso) {
    TextoEspecialOperador = Conteudo.LeInformacao(66, 0).AsBinary();
  } else {
    // On failure the message of code 116 is preferred, with code 66 as the fallback when it is
    // blank.
    std::string c = Conteudo.LeInformacao(116, 0).AsBinary();
    TextoEspecialOperador = !Branco(c) ? c : Conteudo.LeInformacao(66, 0).AsBinary();
  }
  if (CodigoAutorizacaoTransacao.empty() && UpperAscii(Instituicao) == "BANRICOMPRAS" && UpperAscii(Rede) == "VERO")
    CodigoAutorizacaoTransacao = NSU;
  // The blank test comes first, so the text has at least one character when its first one is
  // examined.
  if (Branco(TextoEspecialOperador))
    TextoEspecialOperador = "TRANSACAO FINALIZADA";
  else if (TextoEspecialOperador[0] == '\r')
    TextoEspecialOperador.erase(0, 1);
}

// Code 244 chooses the copies: "1" customer, "2" shop, "3" both, and an empty value counts as "3".
// A shop text in code 83 brings out the shop copy whatever the choice says. The customer copy goes
// to ImagemComprovante1aVia and the shop copy to ImagemComprovante2aVia.
void TKrvTEFRespPayGoWeb::ConteudoToComprovantes() {
  std::string p = Trim(Conteudo.LeInformacao(244, 0).AsBinary());
  if (p.empty()) p = "3";
  const std::string merch = Conteudo.LeInformacao(83, 0).AsBinary();
  const bool viaCliente = p == "1" || p == "3";
  const bool viaLoja = p == "2" || p == "3" || !Branco(merch);
  const std::string full = Conteudo.LeInformacao(82, 0).AsBinary();
  if (viaLoja) ImagemComprovante2aVia = Linhas(!Branco(merch) ? merch : full);
  if (viaCliente) {
    const std::string curta = Conteudo.LeInformacao(85, 0).AsBinary();
    const std::string cheia = Conteudo.LeInformacao(84, 0).AsBinary();
    std::string c = ViaClienteReduzida ? curta : cheia;
    // ViaClienteReduzida is a preference: if the chosen length is blank the other one is used, and
    // after that the full receipt of code 82.
    if (Branco(c)) c = ViaClienteReduzida ? cheia : curta;
    ImagemComprovante1aVia = Linhas(!Branco(c) ? c : full);
  }
  QtdLinhasComprovante = static_cast<int>(std::max(ImagemComprovante1aVia.size(), ImagemComprovante2aVia.size()));
}

// Amounts are held as integers in ten-thousandths, so subtracting them gathers no floating-point
// error. With a total of 100.00 in 3 and no amounts reported, the regular one is 33.33 (333300);
// the rest falls from 1000000 to 666700 and then 333400, so the last instalment is 33.34.
void TKrvTEFRespPayGoWeb::ConteudoToParcelas() {
  Parcelas.clear();
  QtdParcelas = Conteudo.LeInformacao(60, 0).AsInteger();
  if (QtdParcelas < 1) return;
  double venc = Conteudo.LeInformacao(61, 0).AsDate();
  // Without a reported date the first instalment falls 30 days after the sale; floor drops the
  // time of day.
  if (venc == 0) venc = std::floor(DataHoraTransacaoLocal) + 30;
  long long regular = std::llround(Conteudo.LeInformacao(80, 0).AsFloat() * 10000);
  if (regular == 0) regular = std::llround(core::ArredondarABNT(ValorTotal / QtdParcelas, 2) * 10000);
  long long primeira = std::llround(Conteudo.LeInformacao(79, 0).AsFloat() * 10000);
  if (primeira == 0) primeira = regular;
  long long resto = std::llround(ValorTotal * 10000);
  for (int i = 1; i <= QtdParcelas; ++i) {
    TKrvTEFRespParcela p;
    p.Vencimento = venc;
    // The last-instalment test comes first, so a single instalment takes the whole total even when
    // a first amount was reported.
    p.Valor = (i == QtdParcelas ? resto : i == 1 ? primeira : regular) / 10000.0;
    p.NSUParcela = NSU;
    Parcelas.push_back(p);
    venc += 30;
    resto = std::llround(resto - p.Valor * 10000);
  }
}

// Lines whose key is not purely digits are skipped, so "37=100" is read but "37 =100" is not. The
// value is everything after the first "=", further "=" signs included.
void CopiarDadosDaTransacao(const TKrvTEFParametros& lista, TKrvTEFResp& resp) {
  // The last value of a code stands, as line-by-line writes would leave it.
  std::map<int, std::string> valores;
  for (const auto& linha : lista.Linhas) {
    std::size_t p = linha.find('=');
    // At most nine digits are accepted, which keeps the code at 999999999 or below and within an
    // int.
    if (p == std::string::npos || p == 0 || p > 9) continue;
    int code = 0;
    bool numero = true;
    for (std::size_t i = 0; i < p; ++i) {
      if (linha[i] < '0' || linha[i] > '9') {
        numero = false;
        break;
      }
      code = code * 10 + (linha[i] - '0');
    }
    if (numero) valores[code] = linha.substr(p + 1);
  }
  // An empty content is filled in one batch, in ascending code order and without empty values. A
  // content that already has lines is updated code by code, and there empty values are passed on
  // too.
  if (resp.Conteudo.Count() == 0) {
    std::vector<std::string> linhas;
    linhas.reserve(valores.size());
    for (const auto& [code, valor] : valores)
      if (!valor.empty()) linhas.push_back(ChaveTEF(code, 0) + " = " + valor);
    resp.Conteudo.AdicionarLinhas(std::move(linhas));
  } else {
    for (const auto& [code, valor] : valores) resp.Conteudo.GravaInformacao(code, 0, valor);
  }
  resp.ConteudoToProperty();
}

}  // namespace kv::payment
