#include "fiscal/nfce/emissao_nfce.h"

#include <QString>

#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "fiscal/component/KrvNFe.h"

namespace kv::nfce {

namespace {

const char* const kUnidadeEmissaoNfce = "frame.nfce.emissao";

kv::db::Value IdParam(const std::string& id) {
  bool ok = false;
  const long long v = QString::fromStdString(id).trimmed().toLongLong(&ok);
  return ok ? kv::db::Value(v) : kv::db::Value(id);
}

// The batch number of a send: the device's fiscal series.
int SerieFiscal() { return OperacoesNfce().SerieFiscal ? OperacoesNfce().SerieFiscal() : 1; }

bool Contem(const std::string& texto, const char* trecho) { return texto.find(trecho) != std::string::npos; }

TResultadoEmissao Erro(const std::string& texto, bool inicio = false) {
  TResultadoEmissao r;
  r.erro = texto;
  r.falhaInicio = inicio;
  return r;
}

}  // namespace

TOperacoesNfce& OperacoesNfce() {
  static TOperacoesNfce o;
  return o;
}

TTravaComponente::TTravaComponente() {
  if (auto* m = OperacoesNfce().Trava ? OperacoesNfce().Trava() : nullptr) trava_ = std::unique_lock<std::recursive_mutex>(*m);
}

bool EmissaoDisponivel() {
  const auto& o = OperacoesNfce();
  return o.Componente && o.GerarNfce && o.GerarXmlNfce && o.AtualizarNfceProximoNumero && o.Componente();
}

std::string TextoErroEnvio(const TResultadoEnvio& envio) {
  // The Portuguese cause stands in for the exception's message, keeping the library's raw text off the
  // operator's screen (that text went to the log where the send failed).
  if (envio.desfecho == TDesfecho::SemResposta)
    return kTextoSemResposta + (envio.causa.empty() ? std::string("Sem resposta da SEFAZ") : envio.causa) + ".";
  // Nothing reached the authority: not a refusal, and the component's own words stay in the log.
  if (envio.desfecho == TDesfecho::FalhaLocal && envio.cStat == 0)
    return "Não foi possível enviar a NFC-e:\r\n" + TextoFalhaConstrucao(envio.mensagem);
  if (envio.cStat == 464 || Contem(envio.mensagem, "Codigo de Hash")) return kTextoCsc;
  std::string texto = "Erro ao enviar a NFC-e: \r\n" + envio.mensagem;
  if (envio.cStat == 204 || envio.cStat == 539 || Contem(envio.mensagem, "Duplicidade de NF-e"))
    texto += "\r\nTente emitir novamente com o próximo número!";
  return texto;
}

TEmissaoNfce::TEmissaoNfce(std::string vendaIdpk, std::string nfceIdpk, bool recebimento)
    : venda_(recebimento ? std::string() : std::move(vendaIdpk)), nfce_(std::move(nfceIdpk)), recebimento_(recebimento) {}

void TEmissaoNfce::AtualizarStatusTipoVenda() {
  if (recebimento_ || venda_.empty()) return;
  auto& dm = kv::core::DM();
  dm.ExecInTransaction(
      dm.transacaoEscrita,
      [&] {
        auto q = kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, "");
        q->SetSQL("update venda set ven_status = 'Finalizada', ven_tipo = 'venda',ven_nota_gerada = 'S', "
                  "sincronizacao = 1 where ven_idpk = :venda");
        q->ParamByName("venda").SetValue(IdParam(venda_));
        q->ExecSQL();
      },
      true);
}

TResultadoEmissao TEmissaoNfce::Sucesso() {
  AtualizarStatusTipoVenda();
  TResultadoEmissao r;
  r.emitida = true;
  r.nfceIdpk = nfce_;
  return r;
}

void TEmissaoNfce::LimparCsc(const std::string& empresaIdpk) {
  auto& dm = kv::core::DM();
  dm.ExecInTransaction(
      dm.transacaoEscrita,
      [&] {
        auto q = kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, "");
        q->SetSQL("update empresa set sincronizacao_certificado_csc = 0, emp_certificado_csc = null, "
                  "emp_certificado_csc_id = null where emp_idpk = :empresa");
        q->ParamByName("empresa").SetValue(IdParam(empresaIdpk));
        q->ExecSQL();
      },
      true);
  kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.CertificadoCscPreenchido = false; });
  if (auto* c = OperacoesNfce().Componente ? OperacoesNfce().Componente() : nullptr) {
    c->Configuracoes().Geral().SetIdCSC("");
    c->Configuracoes().Geral().SetCSC("");
  }
}

TResultadoEmissao TEmissaoNfce::Emitir(const std::string& empresaIdpk) {
  TTravaComponente trava;
  const auto& o = OperacoesNfce();
  if (!EmissaoDisponivel()) return Erro("A emissão de NFC-e não está disponível nesta instalação.", true);
  o.Componente()->NotasFiscais().Clear();
  if (nfce_.empty()) {
    try {
      nfce_ = o.GerarNfce(venda_);
    } catch (const std::exception& e) {
      return Erro(std::string("Não foi possível gerar a NFC-e da venda.\r\n") + kv::core::MensagemOperador(e), true);
    }
    if (nfce_.empty()) return Erro("Não foi possível gerar a NFC-e da venda.", true);
  }
  MarcarEtapaEmissao("linhas");
  // The sale is finished with its note from here on, whatever the send gives.
  AtualizarStatusTipoVenda();
  MarcarEtapaEmissao("venda");
  // No counter step: new rows were counted with their number, and rows handed in keep theirs; a step would skip a fiscal number.
  return EmitirExistente(empresaIdpk);
}

TResultadoEmissao TEmissaoNfce::EmitirRecebimento(const std::string& empresaIdpk, const std::string& tipoIntegracao,
                                                  const std::string& tipoCobranca, const std::string& cobrancaIdpk,
                                                  const std::string& formaPgtoIdpk, const std::string& contaIdpk,
                                                  double valorRecebido) {
  TTravaComponente trava;
  const auto& o = OperacoesNfce();
  if (!EmissaoDisponivel() || !o.GerarNfceRecebimento)
    return Erro("A emissão de NFC-e não está disponível nesta instalação.", true);
  o.Componente()->NotasFiscais().Clear();
  if (nfce_.empty()) {
    try {
      nfce_ = o.GerarNfceRecebimento(tipoIntegracao, tipoCobranca, cobrancaIdpk, formaPgtoIdpk, contaIdpk, valorRecebido);
    } catch (const std::exception& e) {
      return Erro(std::string("Não foi possível gerar a NFC-e do recebimento.\r\n") + kv::core::MensagemOperador(e), true);
    }
    if (nfce_.empty()) return Erro("Não foi possível gerar a NFC-e do recebimento.", true);
  }
  return EmitirExistente(empresaIdpk);
}

TResultadoEmissao TEmissaoNfce::EmitirExistente(const std::string& empresaIdpk, TEnvioExistente modo) {
  TTravaComponente trava;
  if (!EmissaoDisponivel()) return Erro("A emissão de NFC-e não está disponível nesta instalação.", true);
  kv::fiscal::TKrvNFe& comp = *OperacoesNfce().Componente();
  try {
    const TLinhaNfce linha = LerLinhaNfce(nfce_);
    if (!linha.existe) return Erro("NFC-e não encontrada!", true);
    if (linha.status == snEmitida) return Sucesso();
    if (linha.status == snCancelada) return Erro("Esta NFC-e está cancelada.");
    // The operator's retry asks about the key first; a row that never got one says so and is built again.
    if (modo == TEnvioExistente::Retentativa && linha.chave.empty())
      kv::core::ExibirToast("NFC-e sem chave de acesso preenchida!", "erro", "TopCentro", 5);
    // Sent before: the authority is asked about the key first.
    if (!linha.chave.empty() && linha.status != snAguardando) {
      const TConsultaChave c = ConsultarChaveNfce(comp, nfce_, linha.chave);
      switch (c.situacao) {
        case TSituacaoChave::Autorizada:
          if (LerLinhaNfce(nfce_).status == snEmitida) return Sucesso();
          break;
        // Known there but cancelled or denied: taking the answer as issued would finish the sale with no valid note.
        case TSituacaoChave::Cancelada:
          return Erro("NFC-e cancelada na receita.\r\n" + c.motivo);
        case TSituacaoChave::Denegada: {
          TResultadoEmissao r = Erro("Erro ao enviar a NFC-e: \r\n" + c.motivo);
          r.rejeitada = true;
          return r;
        }
        case TSituacaoChave::SemResposta:
        case TSituacaoChave::Desconhecida:
          // Unknown there, or no answer to the question either, after a send without answer: the very same
          // signed document goes again (under its key, a note that did arrive comes back as a duplicate of
          // our own), unless the operator corrected the rows since (the kept file would send the note without
          // the correction); without the file the rows are built again.
          if (modo != TEnvioExistente::Corrigida && linha.EnvioIncerto() && CarregarXmlAssinado(comp, linha)) {
            if (AoEnviar) AoEnviar();
            const TResultadoEnvio envio = TransmitirNfce(comp, nfce_, SerieFiscal());
            return Concluir(envio, empresaIdpk);
          }
          break;
      }
    }
    return ConstruirEEnviar(empresaIdpk);
  } catch (const std::exception& e) {
    return Erro(kv::core::TratarFalha(e, "EmitirNfce", kUnidadeEmissaoNfce, "Erro ao enviar a NFC-e:"));
  }
}

TResultadoEmissao TEmissaoNfce::EmitirProximoNumero(const std::string& empresaIdpk) {
  TTravaComponente trava;
  if (!EmissaoDisponivel()) return Erro("A emissão de NFC-e não está disponível nesta instalação.", true);
  if (const std::string erro = DarProximoNumero(); !erro.empty()) return Erro(erro);
  return ConstruirEEnviar(empresaIdpk);
}

std::string TEmissaoNfce::DarProximoNumero() {
  TTravaComponente trava;
  if (!EmissaoDisponivel()) return "A emissão de NFC-e não está disponível nesta instalação.";
  try {
    OperacoesNfce().AtualizarNfceProximoNumero(nfce_);
  } catch (const std::exception& e) {
    return std::string("Não foi possível obter o próximo número da NFC-e.\r\n") + kv::core::MensagemOperador(e);
  }
  return "";
}

TResultadoEmissao TEmissaoNfce::EnviarComProximoNumero(const std::string& empresaIdpk) {
  TTravaComponente trava;
  if (!EmissaoDisponivel()) return Erro("A emissão de NFC-e não está disponível nesta instalação.", true);
  return ConstruirEEnviar(empresaIdpk);
}

TResultadoEmissao TEmissaoNfce::ConstruirEEnviar(const std::string& empresaIdpk) {
  kv::fiscal::TKrvNFe& comp = *OperacoesNfce().Componente();
  if (AoEnviar) AoEnviar();
  const TResultadoEnvio envio = ConstruirETransmitirNfce(
      comp, [this] { OperacoesNfce().GerarXmlNfce(nfce_); }, nfce_, SerieFiscal());
  if (!envio.construida) {
    TResultadoEmissao r = Erro("Não foi possível gerar a NFC-e:\r\n" + envio.mensagem);
    r.naoEnviada = true;
    return r;
  }
  return Concluir(envio, empresaIdpk);
}

TResultadoEmissao TEmissaoNfce::Concluir(const TResultadoEnvio& envio, const std::string& empresaIdpk) {
  if (envio.desfecho == TDesfecho::Autorizada) return Sucesso();
  kv::fiscal::TKrvNFe& comp = *OperacoesNfce().Componente();
  const bool duplicidade = envio.cStat == 204 || envio.cStat == 539 || Contem(envio.mensagem, "Duplicidade de NF-e");
  if (envio.desfecho == TDesfecho::Rejeitada && duplicidade) {
    // The key the authority holds for this number: this NFC-e's own earlier build, when it kept it.
    std::string outra = envio.chaveDuplicada;
    if (outra.empty()) outra = LerLinhaNfce(nfce_).chave;
    if (!outra.empty()) {
      try {
        ConsultarChaveNfce(comp, nfce_, outra);
        if (LerLinhaNfce(nfce_).status == snEmitida) return Sucesso();
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "ConsultarDuplicidade", kUnidadeEmissaoNfce);
      }
    }
  }
  TResultadoEmissao r = Erro(TextoErroEnvio(envio));
  r.nfceIdpk = nfce_;
  r.semResposta = envio.desfecho == TDesfecho::SemResposta;
  r.rejeitada = envio.desfecho == TDesfecho::Rejeitada;
  r.naoEnviada = envio.desfecho == TDesfecho::FalhaLocal;
  r.duplicidade = duplicidade;
  r.duplicidadeComDiferenca = envio.cStat == 539 || (duplicidade && Contem(envio.mensagem, "diferença"));
  if (envio.cStat == 464 || Contem(envio.mensagem, "Codigo de Hash")) {
    try {
      LimparCsc(empresaIdpk);
      r.cscLimpo = true;
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "LimparCsc", kUnidadeEmissaoNfce);
    }
  }
  return r;
}

}  // namespace kv::nfce
