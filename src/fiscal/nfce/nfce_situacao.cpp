#include "fiscal/nfce/nfce_situacao.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/mensagens_erro.h"
#include "core/resource_device.h"
#include "core/transferencias.h"
#include "fiscal/component/KrvDFeExcecoes.h"
#include "fiscal/component/KrvDFeHttpCurl.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/pcnConversao.h"
#include "fiscal/nfce/cancelamento_venda.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "sale/pendencias_inicio.h"

namespace kv::nfce {

// The start's recovery tells a note sent without an answer by the first words of this text.
static_assert(std::string_view(kEnvioSemResposta).starts_with(kv::sale::kMarcaEnvioSemResposta));

namespace {

const char* const kUnidadeNfceSituacao = "UModuloFiscal";
// The cancellation logs under the fiscal data module's name.
const char* const kModuloCancelamento = "DmFiscal";
// The event service's answer with no reason in it (nothing in it could be read): the operator is told
// so, the answer itself goes to the log.
const char* const kRespostaEventoIlegivel = "Não foi possível ler a resposta do serviço de eventos da SEFAZ.";

std::string Aparar(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// Local ids are integers; a text that is not one binds as text and matches nothing.
kv::db::Value IdParam(const std::string& id) {
  bool ok = false;
  const long long v = QString::fromStdString(id).trimmed().toLongLong(&ok);
  return ok ? kv::db::Value(v) : kv::db::Value(id);
}

QDateTime ParaQDateTime(kv::fiscal::TDateTime dt) {
  if (dt == 0) return {};
  const auto p = kv::fiscal::DecodeDateTime(dt);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.min, p.sec, p.ms));
}

// A time of the authority's answer in this device's zone, the zone the emission is stored in. The
// component keeps only the wall clock the authority wrote (in its own zone, -03:00), so a device in
// another zone stored the authorisation hours away from the emission (before it, east of Brasília).
// The offset is the one the answer gives that same wall clock in one of `tags`; without one the
// wall clock stands.
QDateTime NaZonaDoDispositivo(kv::fiscal::TDateTime dt, const std::string& resposta,
                              std::initializer_list<const char*> tags) {
  const QDateTime relogio = ParaQDateTime(dt);
  if (!relogio.isValid()) return relogio;
  for (const char* tag : tags) {
    const std::string abre = std::string("<") + tag + ">", fecha = std::string("</") + tag + ">";
    for (size_t i = resposta.find(abre); i != std::string::npos; i = resposta.find(abre, i + 1)) {
      const size_t inicio = i + abre.size(), fim = resposta.find(fecha, inicio);
      if (fim == std::string::npos) break;
      const QDateTime lido =
          QDateTime::fromString(QString::fromStdString(resposta.substr(inicio, fim - inicio)).trimmed(), Qt::ISODate);
      if (!lido.isValid() || lido.timeSpec() == Qt::LocalTime || lido.date() != relogio.date() ||
          lido.time().hour() != relogio.time().hour() || lido.time().minute() != relogio.time().minute() ||
          lido.time().second() != relogio.time().second())
        continue;
      return lido.toLocalTime();
    }
  }
  return relogio;
}

kv::fiscal::TWebServices& Servicos(kv::fiscal::TKrvNFe& c) {
  auto* ws = dynamic_cast<kv::fiscal::TWebServices*>(c.WebServices.get());
  if (!ws) throw kv::fiscal::EKrvNFeException("Serviços web da NF-e não disponíveis");
  return *ws;
}

void Escrever(const std::function<void(kv::core::TDM&)>& f) {
  auto& dm = kv::core::DM();
  dm.ExecInTransaction(dm.transacaoEscrita, [&] { f(dm); }, true);
}

std::unique_ptr<kv::db::Query> Comando(kv::core::TDM& dm, const std::string& sql) {
  auto q = kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, "");
  q->SetSQL(sql);
  return q;
}

// The raw answer of the last status query, kept for support once the answer is recorded (not when the
// recording raised). A file that cannot be written is logged: it must not turn a recorded authorisation
// into a failed query.
struct GravarRespostaAoSair {
  std::string resposta;
  ~GravarRespostaAoSair() {
    if (std::uncaught_exceptions() > 0) return;
    try {
      DmFiscal().LoadXML(resposta);
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "ConsultarNfce/LoadXML", kUnidadeNfceSituacao);
    }
  }
};

void MarcarVendaParaEnvio(kv::core::TDM& dm, const std::string& vendaIdpk) {
  if (Aparar(vendaIdpk).empty()) return;
  auto q = Comando(dm, "update venda set sincronizacao = 1 where ven_idpk = :venda");
  q->ParamByName("venda").SetValue(IdParam(vendaIdpk));
  q->ExecSQL();
}

}  // namespace

std::function<void(const char*)>& EtapaEmissaoNfce() {
  static std::function<void(const char*)> f;
  return f;
}

void MarcarEtapaEmissao(const char* etapa) {
  if (const auto& f = EtapaEmissaoNfce()) f(etapa);
}

TLinhaNfce LerLinhaNfce(const std::string& nfceIdpk) {
  TLinhaNfce l;
  if (Aparar(nfceIdpk).empty()) return l;
  auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, "");
  q->SetSQL(
      "select nof_idpk, nof_idempotente, nof_chave, nof_erro, nof_xml, nof_origem_id, nof_status, nof_numero, "
      "nof_serie from nfce where nof_idpk = :id");
  q->ParamByName("id").SetValue(IdParam(nfceIdpk));
  q->Open();
  if (q->Eof()) return l;
  l.existe = true;
  l.idpk = q->FieldByName("nof_idpk").AsString();
  l.idempotente = Aparar(q->FieldByName("nof_idempotente").AsString());
  l.chave = Aparar(q->FieldByName("nof_chave").AsString());
  l.erro = q->FieldByName("nof_erro").AsString();
  l.xml = Aparar(q->FieldByName("nof_xml").AsString());
  l.origemIdpk = Aparar(q->FieldByName("nof_origem_id").AsString());
  l.status = q->FieldByName("nof_status").AsInteger();
  l.numero = q->FieldByName("nof_numero").AsInteger();
  l.serie = q->FieldByName("nof_serie").AsInteger();
  return l;
}

namespace {

std::string NomePastaXml(const TLinhaNfce& linha) {
  return linha.idempotente.empty() ? "id" + linha.idpk : linha.idempotente;
}

// The folder's name and the key come from the row, which the server may have written: a name with
// "/" or ".." would put the file outside the data folder, so only plain names are used.
bool NomeSimples(const std::string& nome, size_t maximo) {
  if (nome.empty() || nome.size() > maximo) return false;
  for (char c : nome)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

bool CaminhoXmlAssinadoValido(const TLinhaNfce& linha, const std::string& chave) {
  return NomeSimples(NomePastaXml(linha), 64) && chave.size() == 44 && kv::fiscal::StrIsNumber(chave);
}

std::string PastaXmlAssinado(const TLinhaNfce& linha) {
  const std::string nome = NomePastaXml(linha);
  if (!NomeSimples(nome, 64))
    throw kv::fiscal::EKrvNFeException("Identificador da NFC-e inválido para a pasta do XML: " + nome);
  return kv::core::PegarDiretorioAplicacao() + "XML/Assinadas/" + nome;
}

std::string CaminhoXmlAssinado(const TLinhaNfce& linha, const std::string& chave) {
  if (chave.size() != 44 || !kv::fiscal::StrIsNumber(chave))
    throw kv::fiscal::EKrvNFeException("Chave de acesso inválida para o nome do XML: " + chave);
  return PastaXmlAssinado(linha) + "/" + chave + "-nfe.xml";
}

std::string CausaSemResposta(kv::fiscal::TKrvNFe& componente, const std::string& bruta) {
  using kv::core::TFalhaTransferencia;
  const int http = componente.SSL().HTTPResultCode();
  const int interno = componente.SSL().InternalErrorCode();
  kv::core::DM().RegistrarExcecao("Sem resposta da SEFAZ (HTTP " + std::to_string(http) + ", transporte " +
                                      std::to_string(interno) + "): " + bruta,
                                  "SemRespostaSefaz", kUnidadeNfceSituacao);
  if (interno == kv::fiscal::TDFeHttpCurl::kCodigoTimeOut)
    return kv::core::MensagemFalhaTransferencia(TFalhaTransferencia::TempoEsgotado);
  if (interno == kv::fiscal::TDFeHttpCurl::kCodigoAbortado)
    return "O envio foi interrompido antes da resposta";
  if (interno != 0) {
    const kv::core::TVigiaTransferencia nenhuma;
    return kv::core::MensagemFalhaTransferencia(
        kv::core::ClassificarFalhaTransferencia(static_cast<CURLcode>(interno), nenhuma));
  }
  if (http != 0 && (http < 200 || http > 299))
    return "O servidor da SEFAZ respondeu com erro (HTTP " + std::to_string(http) + ")";
  return "A SEFAZ respondeu sem o resultado do envio";
}

std::string ChaveDaDuplicidade(const std::string& mensagem) {
  static const QRegularExpression re(QStringLiteral("chNFe\\s*:\\s*(\\d{44})"));
  const auto m = re.match(QString::fromStdString(mensagem));
  return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

void PreencherErroNfce(const std::string& nfceIdpk, const std::string& motivo) {
  Escrever([&](kv::core::TDM& dm) {
    auto q = Comando(dm, "update nfce set nof_erro = :nof_erro, nof_status = :nof_status\nwhere nof_idpk = :id");
    q->ParamByName("nof_erro").SetValue(motivo);
    q->ParamByName("nof_status").SetValue(int(snIncorreta));
    q->ParamByName("id").SetValue(IdParam(nfceIdpk));
    q->ExecSQL();
  });
}

// The send marks the row with the no-answer text before it goes out; an authorisation takes that mark
// away (left there, every authorised NFC-e would reach the server saying its send had no answer). Any other
// error text is the row's last error and stays.
constexpr const char* kLimparMarcaSemResposta =
    "nof_erro = case when nof_erro starting with :marca_sem_resposta then null else nof_erro end";

void PreencherDadosNfceEmitida(const std::string& nfceIdpk, kv::fiscal::NotaFiscal& nota) {
  // The authorised document (nfeProc) must be on disk: its path is what the row keeps.
  if (nota.NomeArq.empty() || !std::filesystem::exists(nota.NomeArq)) nota.GravarXML();
  const auto& proc = nota.NFe().procNFe;
  const std::string origem = LerLinhaNfce(nfceIdpk).origemIdpk;
  Escrever([&](kv::core::TDM& dm) {
    auto q = Comando(dm,
                     "update nfce set sincronizacao = 1, nof_xml = :nof_xml, nof_chave = :nof_chave, "
                     "nof_protocolo = :nof_protocolo, nof_protocolo_data_hora = :nof_protocolo_data_hora, " +
                         std::string("nof_qrcode_link = :nof_qrcode_link, nof_status = :nof_status, ") +
                         kLimparMarcaSemResposta + ", nof_ultima_alteracao = :nof_ultima_alteracao\nwhere nof_idpk = :id");
    q->ParamByName("marca_sem_resposta").SetValue(std::string(kEnvioSemResposta));
    q->ParamByName("nof_xml").SetValue(nota.NomeArq);
    q->ParamByName("nof_chave").SetValue(proc.chNFe.empty() ? nota.NumID() : proc.chNFe);
    q->ParamByName("nof_protocolo").SetValue(proc.nProt);
    q->ParamByName("nof_protocolo_data_hora")
        .SetValue(NaZonaDoDispositivo(proc.dhRecbto, proc.XML_prot + nota.XMLOriginal(), {"dhRecbto"}));
    q->ParamByName("nof_qrcode_link").SetValue(nota.NFe().infNFeSupl.qrCode);
    q->ParamByName("nof_status").SetValue(int(snEmitida));
    q->ParamByName("nof_ultima_alteracao").SetValue(QDateTime::currentDateTime());
    q->ParamByName("id").SetValue(IdParam(nfceIdpk));
    q->ExecSQL();
    // The sale goes to the server again, now with its NFC-e.
    MarcarVendaParaEnvio(dm, origem);
  });
}

bool CarregarXmlAssinado(kv::fiscal::TKrvNFe& componente, const TLinhaNfce& linha) {
  if (!CaminhoXmlAssinadoValido(linha, linha.chave)) return false;
  const std::string caminho = CaminhoXmlAssinado(linha, linha.chave);
  if (!std::filesystem::exists(caminho)) return false;
  componente.NotasFiscais().Clear();
  return componente.NotasFiscais().LoadFromFile(caminho, false) && componente.NotasFiscais().Count() == 1;
}

namespace {

void MarcarEnvioIncerto(const std::string& nfceIdpk, const std::string& chave, const std::string& detalhe) {
  Escrever([&](kv::core::TDM& dm) {
    auto q = Comando(dm,
                     "update nfce set nof_erro = :nof_erro, nof_status = :nof_status, nof_chave = :nof_chave "
                     "where nof_idpk = :id");
    q->ParamByName("nof_erro").SetValue(std::string(kEnvioSemResposta) + (detalhe.empty() ? "" : "\r\n" + detalhe));
    q->ParamByName("nof_status").SetValue(int(snIncorreta));
    q->ParamByName("nof_chave").SetValue(chave);
    q->ParamByName("id").SetValue(IdParam(nfceIdpk));
    q->ExecSQL();
  });
}

}  // namespace

TResultadoEnvio TransmitirNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, int lote) {
  TResultadoEnvio r;
  auto& notas = componente.NotasFiscais();
  std::string chave;
  // 1. Everything that can fail here fails before anything leaves the device.
  try {
    if (notas.Count() == 0) throw kv::fiscal::EKrvNFeException("ERRO: Nenhuma NF-e adicionada ao Lote");
    // The build signed the note (and a kept file is loaded signed): it goes out as it is, so a
    // resend is the very file sent before. Only an unsigned note is signed here.
    for (size_t i = 0; i < notas.Count(); ++i)
      if (!kv::fiscal::XmlEstaAssinado(notas[i].XMLOriginal())) notas[i].Assinar();
    componente.SSL().SSLXmlSignClass().UltimaFalhaSchema = {};
    notas.Validar();
    kv::fiscal::NotaFiscal& nota = notas[0];
    chave = nota.NumID();
    const TLinhaNfce linha = LerLinhaNfce(nfceIdpk);
    if (!linha.existe) throw kv::fiscal::EKrvNFeException("NFC-e não encontrada!");
    const std::string caminho = CaminhoXmlAssinado(linha, chave);
    QDir().mkpath(QFileInfo(QString::fromStdString(caminho)).absolutePath());
    std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
    out << nota.XMLAssinado();
    out.close();
    if (!out)
      throw kv::fiscal::EKrvNFeException("Não foi possível gravar o XML assinado em " + caminho);
    MarcarEnvioIncerto(nfceIdpk, chave, "");
    MarcarEtapaEmissao("marcada");
  } catch (const std::exception& e) {
    r.desfecho = TDesfecho::FalhaLocal;
    r.mensagem = e.what();
    // The schema's own (English) words stay out of the operator's text: the log keeps them.
    const auto& falha = componente.SSL().SSLXmlSignClass().UltimaFalhaSchema;
    if (!falha.MensagemOriginal.empty()) {
      kv::core::DM().RegistrarExcecao(r.mensagem + "\r\n" + falha.MensagemOriginal, "ValidarXmlNfce",
                                      kUnidadeNfceSituacao);
      // The validator's detail lines (" --> code - text") are libxml2's English: the operator keeps
      // the Portuguese lines (the note, the alerts) and reads the field the schema refused on an alert
      // line of its own, which the correction screen finds the item by.
      std::string texto = r.mensagem;
      if (!falha.Tag.empty() && texto.find("\n --> ") != std::string::npos) {
        std::string a = componente.Configuracoes().Geral().FormatoAlerta();
        a = kv::fiscal::ReplaceAll(a, "%TAGNIVEL%", falha.Caminho);
        a = kv::fiscal::ReplaceAll(a, "%TAG%", falha.Tag);
        a = kv::fiscal::ReplaceAll(a, "%ID%", "");
        a = kv::fiscal::ReplaceAll(a, "%DESCRICAO%", "");
        a = kv::fiscal::ReplaceAll(a, "%MSG%", falha.Mensagem);
        texto += "\r\n" + a;
      }
      QStringList portugues;
      for (const QString& linha : QString::fromStdString(texto).split(QRegularExpression("\\r?\\n")))
        if (!linha.isEmpty() && !linha.startsWith(QStringLiteral(" --> "))) portugues << linha;
      r.mensagem = portugues.join(QStringLiteral("\r\n")).toStdString();
    }
    try {
      PreencherErroNfce(nfceIdpk, r.mensagem);
    } catch (const std::exception&) {
    }
    return r;
  }

  // 2. The send: from here on, only an answer of the authority is definite.
  auto& ws = Servicos(componente);
  try {
    // Signed and validated above: the transport sends it, the same request the component's Enviar
    // makes after signing and validating once more.
    if (!componente.WebServices) throw kv::fiscal::EKrvNFeException("Serviços web da NF-e não disponíveis");
    componente.WebServices->Envia(std::to_string(lote), true, false);
    MarcarEtapaEmissao("enviada");
    kv::fiscal::NotaFiscal& nota = notas[0];
    r.cStat = nota.cStat() != 0 ? nota.cStat() : ws.Enviar.cStat;
    r.mensagem = !nota.Msg().empty() ? nota.Msg() : ws.Enviar.xMotivo;
  } catch (const kv::fiscal::EKrvWinReqResp& e) {
    // A send with no answer is told by the transport's exception class and codes: searched for a
    // "Requisição não enviada" text, which this transport does not word so, an unanswered send (that
    // may have been authorised) would be reported as a rejection.
    r.cStat = 0;
    r.mensagem = e.what();
  } catch (const kv::fiscal::EKrvDFeExceptionTimeOut& e) {
    r.cStat = 0;
    r.mensagem = e.what();
  } catch (const std::exception& e) {
    r.cStat = ws.Enviar.cStat;
    r.mensagem = e.what();
  }

  try {
    kv::fiscal::NotaFiscal& nota = notas[0];
    if (r.cStat == 100 && !nota.NFe().procNFe.nProt.empty()) {
      r.desfecho = TDesfecho::Autorizada;
      PreencherDadosNfceEmitida(nfceIdpk, nota);
      MarcarEtapaEmissao("gravada");
      return r;
    }
    if (r.cStat == 0 || r.cStat == 103 || r.cStat == 105) {
      // Nothing definite came back (the batch may even have been recorded): the mark stays.
      r.desfecho = TDesfecho::SemResposta;
      // A refusal with no reason in it (an answer nothing could be read from): the answer is what the
      // log keeps.
      r.causa = CausaSemResposta(componente, Aparar(r.mensagem).empty() ? ws.Enviar.RetWS : r.mensagem);
      // The cause, not the component's text: that one may carry the answer's raw SOAP, shown on the NFC-e's screens.
      MarcarEnvioIncerto(nfceIdpk, chave, r.causa);
      return r;
    }
    r.desfecho = TDesfecho::Rejeitada;
    r.chaveDuplicada = ChaveDaDuplicidade(r.mensagem);
    PreencherErroNfce(nfceIdpk, r.mensagem);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "TransmitirNfce", kUnidadeNfceSituacao);
    if (r.desfecho == TDesfecho::Autorizada) r.desfecho = TDesfecho::FalhaLocal;
    r.mensagem += std::string("\r\n") + e.what();
  }
  return r;
}

std::string TextoFalhaConstrucao(const std::string& falha) {
  const QString texto = QString::fromStdString(falha);
  if (texto.contains(QStringLiteral("PFXDataToCertContext")) || texto.contains(QStringLiteral("ExportCertStoreToPFX")) ||
      texto.contains(QStringLiteral("Certificado não pode ser carregado")) ||
      texto.contains(QStringLiteral("chave pública do certificado")))
    return "O certificado digital da empresa não pôde ser aberto (arquivo inválido ou senha incorreta).\r\n"
           "Nada foi enviado para a SEFAZ. Configure o certificado digital e tente emitir novamente.";
  // Other build failures keep their Portuguese text, without the component's function name before it.
  static const QRegularExpression prefixo(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*[A-Z][A-Za-z0-9_]*: "),
                                          QRegularExpression::MultilineOption);
  QString limpo = texto;
  limpo.remove(prefixo);
  return limpo.toStdString();
}

TResultadoEnvio ConstruirETransmitirNfce(kv::fiscal::TKrvNFe& componente, const std::function<void()>& construir,
                                         const std::string& nfceIdpk, int lote) {
  componente.NotasFiscais().Clear();
  std::string falha;
  try {
    construir();
    if (componente.NotasFiscais().Count() == 0) falha = "O XML da NFC-e não foi gerado.";
  } catch (const std::exception& e) {
    falha = e.what();
  }
  if (!falha.empty()) {
    TResultadoEnvio r;
    r.construida = false;
    // The component's own text (its function names, the SSL library's words) goes to the log; the
    // row and the operator get its Portuguese reading.
    try {
      kv::core::DM().RegistrarExcecao("Falha ao gerar a NFC-e " + nfceIdpk + ": " + falha, "ConstruirNfce",
                                      kUnidadeNfceSituacao);
    } catch (...) {
    }
    r.mensagem = TextoFalhaConstrucao(falha);
    PreencherErroNfce(nfceIdpk, r.mensagem);
    return r;
  }
  MarcarEtapaEmissao("xml");
  return TransmitirNfce(componente, nfceIdpk, lote);
}

TConsultaChave ConsultarChaveNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk,
                                  const std::string& chave) {
  TConsultaChave r;
  const TLinhaNfce linha = LerLinhaNfce(nfceIdpk);
  auto& notas = componente.NotasFiscais();
  notas.Clear();
  // The signed file of this key, when this NFC-e built it: the answer's protocol then completes it.
  const std::string assinado = CaminhoXmlAssinadoValido(linha, chave) ? CaminhoXmlAssinado(linha, chave) : "";
  bool nossa = false;
  if (linha.existe && !assinado.empty() && std::filesystem::exists(assinado)) nossa = notas.LoadFromFile(assinado, false) && notas.Count() == 1;
  else if (linha.existe && chave == linha.chave && !linha.xml.empty() && std::filesystem::exists(linha.xml))
    nossa = notas.LoadFromFile(linha.xml, false) && notas.Count() == 1;

  auto& consulta = Servicos(componente).Consulta;
  bool respondeu = false;
  try {
    consulta.SetNFeChave(chave);
    respondeu = consulta.Executar();
  } catch (const std::exception& e) {
    // A lost answer is not a refusal: raised, the emission panel would report a possibly authorised NFC-e as failed.
    r.situacao = TSituacaoChave::SemResposta;
    r.motivo = e.what();
    r.causa = CausaSemResposta(componente, r.motivo);
    return r;
  }
  r.cStat = consulta.cStat;
  r.motivo = consulta.XMotivo;
  const GravarRespostaAoSair resposta{consulta.RetornoWS};
  if (r.cStat == 0) {
    r.situacao = TSituacaoChave::SemResposta;
    if (r.motivo.empty()) r.motivo = consulta.Msg;
    r.causa = CausaSemResposta(componente, r.motivo);
    return r;
  }
  if (kv::fiscal::TKrvNFe::CstatCancelada(r.cStat)) {
    r.situacao = TSituacaoChave::Cancelada;
    // Left alone, a cancellation whose local update failed would stay recorded here as authorised for good.
    if (linha.existe && chave == linha.chave && linha.status != snCancelada) {
      Escrever([&](kv::core::TDM& dm) {
        auto q = Comando(dm,
                         "update nfce set nof_status = :nof_status, nof_canc_protocolo = :prot, nof_canc_data = :data, "
                         "sincronizacao = 1, nof_ultima_alteracao = :agora where nof_idpk = :id");
        q->ParamByName("nof_status").SetValue(int(snCancelada));
        q->ParamByName("prot").SetValue(consulta.Protocolo);
        q->ParamByName("data").SetValue(
            NaZonaDoDispositivo(consulta.DhRecbto, consulta.RetWS + consulta.RetornoWS, {"dhRegEvento", "dhRecbto"}));
        q->ParamByName("agora").SetValue(QDateTime::currentDateTime());
        q->ParamByName("id").SetValue(IdParam(nfceIdpk));
        q->ExecSQL();
        MarcarVendaParaEnvio(dm, linha.origemIdpk);
      });
    }
    return r;
  }
  // Decided by the answer's status codes, not by searching its text for "Autorizado o uso da NF-e"
  // and "Cancelamento de NF-e homologado": an authority that words its reasons otherwise, or writes
  // them with character references, would leave an authorised NFC-e recorded as not issued.
  if (respondeu && kv::fiscal::TKrvNFe::CstatProcessado(r.cStat) &&
      kv::fiscal::TKrvNFe::CstatConfirmada(consulta.protNFe.cStat)) {
    r.situacao = TSituacaoChave::Autorizada;
    if (!linha.existe || linha.status == snEmitida) return r;
    if (nossa && !notas[0].NFe().procNFe.nProt.empty()) {
      // The protocol alone leaves no XML path or QR link: the NFC-e could be neither printed nor cancelled.
      PreencherDadosNfceEmitida(nfceIdpk, notas[0]);
    } else if (chave == linha.chave) {
      // No signed document of this key on the device: the protocol at least is recorded.
      Escrever([&](kv::core::TDM& dm) {
        auto q = Comando(dm,
                         std::string("update nfce set nof_protocolo = :prot, nof_protocolo_data_hora = :data, nof_status = :st, ") +
                             std::string("sincronizacao = 1, ") + kLimparMarcaSemResposta + " where nof_idpk = :id");
        q->ParamByName("marca_sem_resposta").SetValue(std::string(kEnvioSemResposta));
        q->ParamByName("prot").SetValue(consulta.Protocolo);
        q->ParamByName("data").SetValue(NaZonaDoDispositivo(consulta.DhRecbto, consulta.RetWS + consulta.RetornoWS, {"dhRecbto"}));
        q->ParamByName("st").SetValue(int(snEmitida));
        q->ParamByName("id").SetValue(IdParam(nfceIdpk));
        q->ExecSQL();
        MarcarVendaParaEnvio(dm, linha.origemIdpk);
      });
    }
    return r;
  }
  if (r.cStat == 110 || r.cStat == 301 || r.cStat == 302 || r.cStat == 303) {
    r.situacao = TSituacaoChave::Denegada;
    return r;
  }
  r.situacao = TSituacaoChave::Desconhecida;
  return r;
}

bool ConsultarNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, bool avisos) {
  const TLinhaNfce linha = LerLinhaNfce(nfceIdpk);
  if (linha.chave.empty()) {
    kv::core::ExibirToast("NFC-e sem chave de acesso preenchida!", "erro", "TopCentro", 5);
    // Nothing is asked: the answer file keeps the query service's last answer, as after any query.
    const GravarRespostaAoSair resposta{Servicos(componente).Consulta.RetornoWS};
    return false;
  }
  const TConsultaChave c = ConsultarChaveNfce(componente, nfceIdpk, linha.chave);
  const bool conhecida = c.situacao == TSituacaoChave::Autorizada || c.situacao == TSituacaoChave::Cancelada ||
                         c.situacao == TSituacaoChave::Denegada;
  if (avisos) {
    if (c.situacao == TSituacaoChave::Autorizada)
      kv::core::ExibirToast("Autorizado o uso da NFC-e", "sucesso", "TopCentro", 3);
    else if (c.situacao == TSituacaoChave::SemResposta)  // the transport's own text went to the log
      kv::core::ExibirToast(c.causa, "aviso", "TopCentro", 5);
    else  // "Autorizado o uso" would be a false text for a cancelled or denied NFC-e: its own reason is shown.
      kv::core::ExibirToast(c.motivo, conhecida ? "sucesso" : "aviso", "TopCentro", conhecida ? 3 : 5);
  }
  return conhecida;
}

Json CancelarNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk, const std::string& justificativa,
                  bool cancelarVenda) {
  Json r = {{"status", "erro"}};
  const std::string& just = justificativa;
  const TLinhaNfce linha = LerLinhaNfce(nfceIdpk);
  if (!linha.existe || linha.xml.empty()) {
    r["motivo"] = "NFC-e não encontrada!";
    return r;
  }
  // The saved file; when it is gone, the company's XML folder (a server NFC-e is fetched there);
  // when still missing, the stored address itself into that folder.
  std::string caminho = linha.xml;
  if (!std::filesystem::exists(caminho)) {
    bool ok = false;
    const long long id = QString::fromStdString(nfceIdpk).toLongLong(&ok);
    if (ok) caminho = DmFiscal().MontarCaminhoXml(id);
  }
  if (!std::filesystem::exists(caminho)) {
    const std::filesystem::path destino(caminho);
    // Only an address is fetched: a lost local path is not one, and the download would only fail.
    if (!kv::core::EhUrl(linha.xml) || destino.filename().empty() ||
        !kv::core::BaixarArquivo(linha.xml, destino.filename().string(), destino.parent_path().string(), true)) {
      r["motivo"] = "Não foi possivel baixar o XML da NFC-e!";
      return r;
    }
  }
  if (!std::filesystem::exists(caminho)) {
    r["motivo"] = "XML da NFC-e não foi encontrado!";
    return r;
  }

  auto& ws = Servicos(componente);
  componente.NotasFiscais().Clear();
  componente.EventoNFe().Clear();
  try {
    // A file that reads as no note would fail later, on an empty list, with a text that says nothing.
    if (!componente.NotasFiscais().LoadFromFile(caminho, false) || componente.NotasFiscais().Count() != 1)
      throw kv::fiscal::EKrvNFeException("O arquivo XML da NFC-e está danificado ou não contém uma NFC-e.");
  } catch (const std::exception& e) {
    kv::core::ExibirToast(std::string("Não será possível cancelar esta NFC-e.\r\n") + kv::core::MensagemOperador(e),
                          "erro", "TopCentro", 5);
    kv::core::DM().RegistrarExcecao(kv::core::CausaTecnica(e) + " (" + caminho + ")", "CancelarNfce/CarregarXml",
                                    kModuloCancelamento);
    return r;
  }

  bool enviado = false, atualizando = false;
  // The cancellation recorded, with the sale when asked, as the authority registered it.
  const auto registrar = [&](const std::string& arquivo, const QDateTime& data, const std::string& protocolo) {
    atualizando = true;
    try {
      Escrever([&](kv::core::TDM& dm) {
        auto q = Comando(dm,
                         "update nfce set nof_status = :nof_status, nof_canc_xml = :nof_canc_xml, "
                         "nof_canc_data = :nof_canc_data, nof_canc_justificativa = :nof_canc_justificativa, "
                         "nof_canc_protocolo = :nof_canc_protocolo, sincronizacao = :sincronizacao, "
                         "nof_ultima_alteracao = :nof_ultima_alteracao where nof_idpk = :id");
        q->ParamByName("nof_status").SetValue(int(snCancelada));
        q->ParamByName("nof_canc_xml").SetValue(arquivo);
        q->ParamByName("nof_canc_data").SetValue(data);
        q->ParamByName("nof_canc_justificativa").SetValue(just);
        q->ParamByName("nof_canc_protocolo").SetValue(protocolo);
        q->ParamByName("sincronizacao").SetValue(1);
        q->ParamByName("nof_ultima_alteracao").SetValue(QDateTime::currentDateTime());
        q->ParamByName("id").SetValue(IdParam(nfceIdpk));
        q->ExecSQL();
        if (cancelarVenda && !linha.origemIdpk.empty()) {
          auto e = Comando(dm, "");
          DevolverEstoqueVenda(*e, IdParam(linha.origemIdpk));
          auto v = Comando(dm, "update venda set ven_status = 'Cancelada', sincronizacao = 1 where ven_idpk = :venda");
          v->ParamByName("venda").SetValue(IdParam(linha.origemIdpk));
          v->ExecSQL();
        }
      });
    } catch (const std::exception& e) {
      kv::core::ExibirToast(
          std::string("Não foi possível atualizar o registro da NFC-e para cancelada\r\n") + kv::core::MensagemOperador(e),
          "erro", "TopCentro", 5);
      kv::core::DM().RegistrarExcecao(e, "CancelarNfce/AtualizarRegistroNfce", kModuloCancelamento);
      throw;
    }
  };
  // The authority's own state of the note, asked by its key when the event's answer cannot tell whether
  // the cancellation was registered there. False when it is not cancelled there or the query fails.
  auto& consulta = ws.Consulta;
  const auto canceladaNaSefaz = [&]() -> bool {
    try {
      if (linha.chave.empty()) return false;
      consulta.SetNFeChave(linha.chave);
      consulta.Executar();
      return kv::fiscal::TKrvNFe::CstatCancelada(consulta.cStat);
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "CancelarNfce/ConsultarSituacao", kModuloCancelamento, consulta.RetornoWS);
      return false;
    }
  };
  const auto registrarConsultada = [&] {
    registrar("", NaZonaDoDispositivo(consulta.DhRecbto, consulta.RetWS + consulta.RetornoWS, {"dhRegEvento", "dhRecbto"}),
              consulta.Protocolo);
  };
  try {
    auto& evento = componente.EventoNFe().New();
    evento.InfEvento.tpEvento = kv::fiscal::teCancelamento;
    // Now, and never before the authorisation: compared as instants (the stamp keeps the
    // authority's offset), written in the zone the event's date carries.
    const std::string xml = kv::core::LerArquivoTexto(caminho);
    evento.InfEvento.dhEvento = kv::fiscal::DataHoraEventoAposAutorizacao(
        kv::fiscal::RetornarConteudoEntre(xml, "<dhRecbto>", "</dhRecbto>"), std::time(nullptr),
        componente.Configuracoes().WebServices().TimeZoneConf,
        kv::fiscal::CodigoUFParaUF(componente.NotasFiscais()[0].NFe().Ide.cUF));
    evento.InfEvento.detEvento.xJust = just;
    // The transport's codes of this send only: a failure before it must not read as a lost answer.
    componente.SSL().SSLHttpClass().HTTPResultCode = 0;
    componente.SSL().SSLHttpClass().InternalErrorCode = 0;
    ws.EnvEvento.RetWS.clear();
    componente.EnviarEvento(1);
    enviado = true;
    // The first result of the answer; an answer without any raises the list's index error, which the
    // operator reads like any other failure of the send.
    const auto& ret = ws.EnvEvento.EventoRetorno().retEvento[0];
    // 155: registered out of time, but registered: the NFC-e is cancelled there all the same.
    if (ret.cStat == 135 || ret.cStat == 155) {
      registrar(Aparar(ret.NomeArquivo),
                NaZonaDoDispositivo(ret.dhRegEvento, ret.XML + ws.EnvEvento.RetWS + ws.EnvEvento.RetornoWS,
                                    {"dhRegEvento"}),
                ret.nProt);
      r["status"] = "sucesso";
    } else if (ret.cStat == 573 && canceladaNaSefaz()) {
      // A cancellation the authority registered while this device never recorded it (its answer lost, or its
      // local write failed) would otherwise be refused as a duplicate for ever, the sale left finished.
      registrarConsultada();
      r["status"] = "sucesso";
    } else {
      r["motivo"] = ret.xMotivo;
      r["codigo"] = std::to_string(ret.cStat);
    }
  } catch (const std::exception& e) {
    // A send that got no answer carries the transport's own text: that goes to the log, the operator reads
    // its cause.
    const int http = componente.SSL().HTTPResultCode();
    const bool semResposta = !enviado && (dynamic_cast<const kv::fiscal::EKrvDFeExceptionTimeOut*>(&e) ||
                                          componente.SSL().InternalErrorCode() != 0 ||
                                          (http != 0 && (http < 200 || http > 299)));
    // An answer that came without any result in it: the component's text carries that answer whole,
    // SOAP envelope and all, which the operator would read as the reason.
    const bool semResultado = !semResposta && !enviado && http >= 200 && http <= 299 && ws.EnvEvento.RetWS.empty();
    r["motivo"] = semResposta    ? CausaSemResposta(componente, e.what())
                  : semResultado ? std::string(kRespostaEventoIlegivel)
                                 : kv::core::MensagemOperador(e);
    if (!semResposta && Aparar(r["motivo"].get<std::string>()).empty()) r["motivo"] = kRespostaEventoIlegivel;
    // The local update logged its own failure; CausaSemResposta logs the transport's. A refused or
    // unreadable answer goes to the log as it came, beside the reason the operator reads.
    if (!semResposta && !atualizando)
      kv::core::DM().RegistrarExcecao(e, "CancelarNfce", kModuloCancelamento, enviado ? std::string() : ws.EnvEvento.RetWS);
    // The event may have been registered though its answer never came or could not be read: refused as a
    // duplicate when asked again, it would never be recorded here.
    if ((semResposta || semResultado) && !atualizando && canceladaNaSefaz()) {
      try {
        registrarConsultada();
        r.erase("motivo");
        r["status"] = "sucesso";
      } catch (const std::exception& falha) {
        r["motivo"] = kv::core::MensagemOperador(falha);
      }
    }
  }
  componente.EventoNFe().Clear();
  return r;
}

}  // namespace kv::nfce
