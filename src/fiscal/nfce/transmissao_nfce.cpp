/*
 * Sends an NFC-e through the fiscal component and records the outcome in its nfce row.
 * GerarETransmitir builds the document first and passes on to TransmitirNfce only if that worked.
 * An exception from the send is turned into an operator message while its raw text goes to the
 * row; success is judged separately, from the component's answer. Each row update runs in its own
 * write transaction, so the send itself holds no transaction open.
 */
#include "fiscal/nfce/transmissao_nfce.h"

#include <QDateTime>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/nfce/nfce_documento.h"

namespace kv::nfce {

using kv::db::Query;
using kv::db::Value;

namespace {

// Accepts a text only if the whole of it is a number. stoll stops at the first foreign character,
// so "12a" gives pos 2 against size 3 and is refused. An overflow sets pos to 0 and is refused
// too. The test for empty is needed because there pos and size are both 0 and would match.
long long Id(const std::string& texto) {
  size_t pos = 0;
  long long v = 0;
  try {
    v = std::stoll(texto, &pos);
  } catch (...) {
    pos = 0;
  }
  if (texto.empty() || pos != texto.size()) throw std::runtime_error("NFC-e inválida: " + texto);
  return v;
}

constexpr const char* kQuebra = "\r\n";

}  // namespace

TTransmissaoNfce::TTransmissaoNfce(kv::core::TDM& dm, kv::fiscal::TKrvNFe& componente, std::string empresaIdpk)
    : dm_(dm), nfe_(componente), empresaIdpk_(std::move(empresaIdpk)) {}

bool TTransmissaoNfce::GerarETransmitir(TDocumentoNfce& documento, const std::string& ANfceIdpk, int lote) {
  MensagemErro.clear();
  try {
    documento.GerarXmlNfce(ANfceIdpk);
  } catch (const std::exception& e) {
    // The operator sees the prefixed text, while the row receives the bare exception message.
    MensagemErro = std::string("Erro ao gerar a NFC-e: ") + kQuebra + e.what();
    PreencherErroNfce(ANfceIdpk, e.what());
    return false;
  }
  return TransmitirNfce(ANfceIdpk, lote);
}

bool TTransmissaoNfce::TransmitirNfce(const std::string& ANfceIdpk, int lote) {
  MensagemErro.clear();
  // The cast gives null when the component holds another kind of service object. The status then
  // counts as 0 below, and the note cannot be taken as authorised.
  auto* ws = dynamic_cast<kv::fiscal::TWebServices*>(nfe_.WebServices.get());
  try {
    nfe_.Enviar(static_cast<int64_t>(lote), false, true, false);
  } catch (const std::exception& e) {
    const std::string original = e.what();
    std::string msg = std::string("Erro ao enviar a NFC-e: ") + kQuebra + original;
    const int cStat = ws ? ws->Enviar.cStat : 0;
    // A zero status together with this text means the request never left, so the operator is told
    // about connection causes and that the sale can be finished now and transmitted later. With
    // any other status the authority did answer, and its message is kept or refined below.
    if (cStat == 0 && original.find("Requisição não enviada") != std::string::npos) {
      msg = std::string("Houveram falhas ao enviar NFC-e para a receita.") + kQuebra + "Possíveis causas:" + kQuebra +
            "1 - Sem conexão com a internet." + kQuebra + "2 - Servidores da receita fora do ar." + kQuebra +
            "3 - Validade do certificado digital expirada." + kQuebra + kQuebra +
            "Voce pode finalizar a venda pelo botão \"Finalizar venda\", e assim que normalizar entre no menu "
            "\"Movimentações\", selecione a venda e transmita para receita." +
            kQuebra + kQuebra + "Mensagem original: " + original;
    } else if (msg.find("Codigo de Hash") != std::string::npos) {
      msg = std::string("Código Hash(CSC) não informado, ou informado incorretamente.") + kQuebra +
            "Tente emitir novamente para informar o CSC, ou informe pelo KorvessaWeb.";
      // Without this the refused code would stay stored, and the next attempt would fail in the
      // same way instead of asking for a new one.
      LimparCsc();
    } else if (msg.find("Duplicidade de NF-e") != std::string::npos) {
      msg += std::string(kQuebra) + "Tente emitir novamente com o próximo número!";
    }
    MensagemErro = msg;
    PreencherErroNfce(ANfceIdpk, original);
  }
  auto& notas = nfe_.NotasFiscais();
  // Reached after a caught exception as well. The note counts as authorised only with status 100
  // and a protocol number on the first note; the count is tested first because indexing an empty
  // list would be invalid.
  if (ws && ws->Enviar.cStat == 100 && notas.Count() > 0 && !notas[0].NFe().procNFe.nProt.empty()) {
    PreencherDadosNfceEmitida(ANfceIdpk);
    return true;
  }
  return false;
}

void TTransmissaoNfce::PreencherErroNfce(const std::string& ANfceIdpk, const std::string& AMotivoErro) {
  dm_.ExecInTransaction(dm_.transacaoEscrita, [&] {
    Query q(dm_.conexaoEscrita, &dm_.transacaoEscrita);
    q.SetSQL("update nfce set nof_erro = :nof_erro, nof_status = :nof_status\nwhere nof_idpk = :id");
    q.ParamByName("nof_erro").SetValue(Value(AMotivoErro));
    q.ParamByName("nof_status").SetValue(Value(2));
    // An id that is not a number makes Id throw inside the transaction callback, before the update
    // is executed.
    q.ParamByName("id").SetValue(Value(Id(ANfceIdpk)));
    q.ExecSQL();
  });
}

// Needs at least one note in the component, with its protocol filled in; TransmitirNfce tests both
// just before the call.
void TTransmissaoNfce::PreencherDadosNfceEmitida(const std::string& ANfceIdpk) {
  kv::fiscal::NotaFiscal& nota = nfe_.NotasFiscais()[0];
  const auto& proc = nota.NFe().procNFe;
  dm_.ExecInTransaction(dm_.transacaoEscrita, [&] {
    Query q(dm_.conexaoEscrita, &dm_.transacaoEscrita);
    q.SetSQL(
        "update nfce set sincronizacao = 1, nof_xml = :nof_xml, nof_chave = :nof_chave, nof_protocolo = :nof_protocolo, "
        "nof_protocolo_data_hora = :nof_protocolo_data_hora, nof_qrcode_link = :nof_qrcode_link, nof_status = "
        ":nof_status, nof_ultima_alteracao = :nof_ultima_alteracao\nwhere nof_idpk = :id");
    // The column receives the name of the saved file, not the XML content, so the file must stay
    // where the component wrote it.
    q.ParamByName("nof_xml").SetValue(Value(nota.NomeArq));
    q.ParamByName("nof_chave").SetValue(Value(proc.chNFe));
    q.ParamByName("nof_protocolo").SetValue(Value(proc.nProt));
    // The component holds the receipt time as a floating-point date, so it is converted before
    // being bound.
    q.ParamByName("nof_protocolo_data_hora").SetValue(Value(kv::core::DoubleToDateTime(proc.dhRecbto)));
    q.ParamByName("nof_qrcode_link").SetValue(Value(nota.NFe().infNFeSupl.qrCode));
    q.ParamByName("nof_status").SetValue(Value(3));
    q.ParamByName("nof_ultima_alteracao").SetValue(Value(QDateTime::currentDateTime()));
    q.ParamByName("id").SetValue(Value(Id(ANfceIdpk)));
    q.ExecSQL();
  });
}

// A CSC the authority refuses is forgotten, so that the next issue asks for it again.
void TTransmissaoNfce::LimparCsc() {
  try {
    dm_.ExecInTransaction(dm_.transacaoEscrita, [&] {
      Query q(dm_.conexaoEscrita, &dm_.transacaoEscrita);
      q.SetSQL(
          "update empresa set sincronizacao_certificado_csc = 0, emp_certificado_csc = null, "
          "emp_certificado_csc_id = null where emp_idpk = :id");
      q.ParamByName("id").SetValue(Value(Id(empresaIdpk_)));
      q.ExecSQL();
    });
  } catch (const std::exception& e) {
    // A failed update is logged and not rethrown, so the operator still gets the message about the
    // CSC that the caller has prepared.
    dm_.RegistrarExcecao(e, "TransmitirNfce", "DmFiscal");
  }
  // The component keeps its own copy of the code in memory, so clearing the row is not enough.
  // This runs even when the update above failed.
  nfe_.Configuracoes().Geral().SetIdCSC("");
  nfe_.Configuracoes().Geral().SetCSC("");
}

}  // namespace kv::nfce
