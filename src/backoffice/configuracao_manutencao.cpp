#include "backoffice/configuracao_manutencao.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <mutex>

#include "core/backup.h"
#include "core/classe_banner.h"
#include "core/classe_empresa.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "core/mensagens_erro.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/model/KrvUtil.h"
#include "core/arquivos.h"
#include "fiscal/nfce/certificado_csc.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "sync/classe_sincronizacao.h"
#include "sync/login_cache.h"
#include "sync/resource_api.h"

namespace kv::backoffice {

namespace {

using kv::core::DM;

QDateTime ParaQDateTime(kv::fiscal::TDateTime dt) {
  const auto p = kv::fiscal::DecodeDateTime(dt);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.min, p.sec));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Families waiting for upload: the label the operator reads and the count over every company.
struct TFamiliaPendente {
  const char* rotulo;
  const char* sql;
};
const TFamiliaPendente kFamilias[] = {
    {"Clientes", "select count(*) from cliente where sincronizacao = 1"},
    {"Caixas", "select count(*) from caixa where sincronizacao = 1"},
    {"Vendas/NFC-e", nullptr},
    {"Lançamentos de caixa", "select count(*) from financeiro_conta_lancamento where sincronizacao = 1"},
    {"Recebimentos", "select count(*) from financeiro_movimento_lancamento where sincronizacao = 1"},
    {"Cobranças de cartão", "select count(*) from financeiro_movimento_cartao where fmc_origem = 5 and fmc_idpk < 0"},
    {"Cobranças PIX", "select count(*) from financeiro_movimento_pix where fmp_origem = 5 and fmp_idpk < 0"},
    {"NFC-e de recebimento", "select count(*) from nfce where sincronizacao = 1 and recebimento = 'S'"},
    {"Vales crédito", "select count(*) from vale_credito where sincronizacao = 1"},
    {"Devoluções", "select count(*) from devolucao where sincronizacao = 1"},
    {"Configurações", "select count(*) from sistema_integrado_parametro where sincronizacao = 1"},
    {"Personalizações",
     "select count(*) from personalizacao where sincronizacao = 1 and ((erro_sincronizacao = '') or "
     "(erro_sincronizacao is null))"},
};

}  // namespace

TAvisoConfiguracao AvisoCertificado(const TDadosCertificado& d, const QDateTime& agora) {
  const QString texto = QStringLiteral("DADOS DO CERTIFICADO DIGITAL\r\n\r\nNúmero Série: ") + Q(d.NumeroSerie) +
                        QStringLiteral("\r\nData Vencimento: ") +
                        Q(kv::core::FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", d.Vencimento)) +
                        QStringLiteral("\r\nRazão Social: ") + Q(d.RazaoSocial) + QStringLiteral("\r\nCNPJ: ") + Q(d.Cnpj);
  if (d.Vencimento < agora)
    return {QStringLiteral("CERTIFICADO DIGITAL VENCIDO\r\n") + texto, QStringLiteral("aviso"), 5, QStringLiteral("Centro")};
  return {texto, QStringLiteral("sucesso"), 5, QStringLiteral("TopCentro")};
}

TAvisoConfiguracao InformacoesCertificado(kv::fiscal::TKrvNFe& nfe) {
  TDadosCertificado d;
  try {
    auto& ssl = nfe.SSL();
    ssl.CarregarCertificado();
    d.NumeroSerie = ssl.CertNumeroSerie();
    d.Vencimento = ParaQDateTime(ssl.CertDataVenc());
    d.RazaoSocial = ssl.CertRazaoSocial();
    d.Cnpj = ssl.CertCNPJ();
  } catch (const std::exception& e) {
    // Only logged: the overlay closes without a message.
    DM().RegistrarExcecao(e, "btnInformacoesCertificadoTap", "frame.configuracao");
    return {};
  }
  return AvisoCertificado(d, QDateTime::currentDateTime());
}

TAvisoConfiguracao InformacoesCertificado() {
  auto& fiscal = kv::nfce::DmFiscal();
  std::unique_lock trava(fiscal.Trava());
  fiscal.AplicarConfiguracaoPendente();
  return InformacoesCertificado(fiscal.KrvNfce());
}

TAvisoConfiguracao SelecionarCertificadoToken() {
  auto& fiscal = kv::nfce::DmFiscal();
  std::unique_lock trava(fiscal.Trava());
  fiscal.AplicarConfiguracaoPendente();
  const auto empresa = kv::core::Empresa().DadosEmpresa();
  const auto r = kv::nfce::SelecionarCertificadoToken(empresa.Idpk, empresa.Cnpj, &fiscal.KrvNfce());
  if (r.cancelado) return {};
  if (!r.ok) {
    DM().RegistrarExcecao(r.erro, "btnCertificadoTokenTap", "frame.configuracao");
    return {Q(r.erro), QStringLiteral("erro"), 8, QStringLiteral("Centro")};
  }
  TDadosCertificado d;
  d.NumeroSerie = r.dados.numeroSerie;
  d.RazaoSocial = r.dados.razaoSocial;
  d.Cnpj = r.dados.cnpj;
  d.Vencimento = r.dados.validade;
  return AvisoCertificado(d, QDateTime::currentDateTime());
}

TAvisoConfiguracao RemoverCertificadoToken() {
  const std::string empresa = kv::core::Empresa().DadosEmpresa().Idpk;
  kv::nfce::RemoverCertificadoToken(empresa);
  auto& fiscal = kv::nfce::DmFiscal();
  std::unique_lock trava(fiscal.Trava());
  fiscal.PreencherCertificadoDigital(empresa);
  return {QStringLiteral("O certificado do token não será mais usado neste dispositivo."), QStringLiteral("sucesso"), 3};
}

bool CertificadoTokenConfigurado() {
  kv::nfce::TCertificadoTokenEmpresa t;
  return kv::nfce::LerCertificadoToken(kv::core::Empresa().DadosEmpresa().Idpk, t);
}

TEstadoCertificado EstadoCertificado(bool ativo, const QDateTime& validade, const QDateTime& agora) {
  if (!ativo) return {QStringLiteral("Certificado não está configurado!"), QString()};
  // A certificate whose expiry could not be read is not an expired one: no date, no "vencido".
  if (!validade.isValid()) return {QStringLiteral("Certificado configurado. Data do vencimento não disponível."), QString()};
  const QString data = validade.toString(QStringLiteral("dd/MM/yyyy"));
  if (validade > agora.addSecs(168 * 3600))
    return {QStringLiteral("Certificado válido até: ") + data, QStringLiteral("#FF008000")};
  if (agora > validade) return {QStringLiteral("Certificado vencido! Data do vencimento: ") + data, QStringLiteral("#FFFF0000")};
  return {QStringLiteral("Certificado vence em menos de 7 dias! Data do vencimento: ") + data, QStringLiteral("#FFFFA500")};
}

TAvisoConfiguracao StatusServico(kv::fiscal::TKrvNFe& nfe) {
  std::string motivo;
  try {
    auto* ws = dynamic_cast<kv::fiscal::TWebServices*>(nfe.WebServices.get());
    if (!ws) throw std::runtime_error("Serviços do componente fiscal indisponíveis.");
    auto& st = ws->StatusServico;
    st.Clear();
    const bool ok = st.Executar();
    motivo = st.xMotivo;
    if (!ok && st.cStat == 0) throw std::runtime_error(st.Msg.empty() ? "Sem resposta da SEFAZ." : st.Msg);
    return {QStringLiteral("STATUS DO SERVIÇO\r\n\r\nVersão: ") + Q(st.versao) + QStringLiteral("\r\nAmbiente: ") +
                (st.tpAmb == kv::fiscal::taProducao ? QStringLiteral("1") : QStringLiteral("2")) +
                QStringLiteral("\r\nStatus: ") + QString::number(st.cStat) + QStringLiteral("\r\nMotivo: ") + Q(st.xMotivo),
            QStringLiteral("sucesso"), 3};
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "btnStatusServicoTap", "frame.configuracao");
    // The authority's reason, also when it gave none; the failure's own text goes to the log only.
    return {Q(motivo), QStringLiteral("erro"), 10, QStringLiteral("Centro")};
  }
}

TAvisoConfiguracao StatusServico() {
  auto& fiscal = kv::nfce::DmFiscal();
  std::unique_lock trava(fiscal.Trava());
  fiscal.AplicarConfiguracaoPendente();
  return StatusServico(fiscal.KrvNfce());
}

TAvisoConfiguracao ValidarArquivoBanner(const QString& arquivo) {
  if (arquivo.isEmpty()) return {QStringLiteral("Nenhum arquivo foi selecionado."), QStringLiteral("aviso"), 3};
  if (QFileInfo(arquivo).suffix().toLower() != QStringLiteral("png"))
    return {QStringLiteral("Somente arquivos de imagem PNG são permitidos!"), QStringLiteral("aviso"), 3};
  if (!QFileInfo(arquivo).isFile())
    return {QStringLiteral("Arquivo selecionado não foi encontrado!"), QStringLiteral("aviso"), 3};
  return {};
}

TResultadoBanner ImportarBanner(const QString& arquivo, const std::string& empresaIdpk,
                                const std::function<std::string(const std::string&)>& enviar) {
  TResultadoBanner r;
  auto& banner = kv::core::Banner();
  const std::string antiga = banner.PegarPrimeiraUrl();
  const std::string url = enviar ? enviar(arquivo.toStdString()) : std::string();
  if (url.empty()) {
    r.BannerPresente = !antiga.empty();
    if (antiga.empty())
      r.Aviso = {QStringLiteral("Não foi possível salvar o banner no servidor!"), QStringLiteral("aviso"), 3};
    else
      // Said, too, when a banner stays: silent, the refused replacement looked exactly like a saved one
      // (the same "BANNER DISPONÍVEL" after the overlay), while the sale screen kept the old picture.
      r.Aviso = {QStringLiteral("Não foi possível salvar o banner no servidor! O banner atual foi mantido."),
                 QStringLiteral("aviso"), 3};
    return r;
  }
  banner.AlterarUrl(antiga, url);
  banner.SalvarUrlBanco(empresaIdpk);
  // The local copy, where the sale screen's picture cache looks for it.
  const std::string destino = kv::core::ArquivoCacheImagem(kv::core::TTipoImagem::Banner, url);
  QDir().mkpath(QFileInfo(Q(destino)).absolutePath());
  if (kv::core::EhUrl(url)) {
    auto api = kv::sync::TApi::New("", 60000, 60000);
    const auto resposta = api->DownloadFile(url, destino);
    // An answer other than 2xx leaves its error page in the file: kept, it would count as the picture
    // and the state would read "BANNER DISPONÍVEL" over a file the sale screen cannot show.
    if (!resposta || resposta->StatusCode() < 200 || resposta->StatusCode() > 299) QFile::remove(Q(destino));
  }
  r.BannerPresente = QFileInfo::exists(Q(destino));
  if (!r.BannerPresente)
    // The banner is stored on the server and in the list, yet the state turns to "NENHUM BANNER": said
    // plainly, else the operator reads it as an import that never happened and imports it again.
    r.Aviso = {QStringLiteral("O banner foi salvo, mas não foi possível guardar a imagem neste dispositivo."),
               QStringLiteral("aviso"), 3};
  return r;
}

void ExcluirBanner(const std::string& empresaIdpk) {
  auto& banner = kv::core::Banner();
  banner.RemoverUrl(banner.PegarPrimeiraUrl());
  banner.SalvarUrlBanco(empresaIdpk);
}

TAvisoConfiguracao EfetuarBackupBanco() {
  try {
    std::string banco = DM().conexaoLeitura.Params().database;
    if (banco.empty()) banco = DM().DatabasePath();
    const std::string pasta = QFileInfo(Q(banco)).absolutePath().toStdString() + "/backup/";
    kv::core::EfetuarBackupArquivo(banco, pasta);
    return {};
  } catch (const kv::core::EEnvioBackup& e) {
    // The failures are said: the overlay closing without a word read as a backup made.
    // The upload's cause is in the log already; its text is the operator's.
    return {QStringLiteral("Backup local salvo em ") + Q(e.Copia) +
                QStringLiteral(", mas não foi possível enviar a cópia ao servidor.\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
            QStringLiteral("aviso"), 8};
  } catch (const std::exception& e) {
    return {Q(kv::core::TratarFalha(e, "btnEfetuarBackupTap", "frame.configuracao", "Não foi possível efetuar o backup!\r\n")),
            QStringLiteral("erro"), 8};
  }
}

std::vector<std::pair<std::string, int>> PendenciasReset(const std::string& vendaAbertaIdpk) {
  std::vector<std::pair<std::string, int>> r;
  db::Query q(DM().conexaoLeitura);
  bool ok = false;
  const long long aberta = Q(vendaAbertaIdpk).toLongLong(&ok);
  for (const auto& f : kFamilias) {
    if (f.sql) {
      q.Open(f.sql);
    } else {
      q.SetSQL(std::string("select count(*) from venda ven where (ven.sincronizacao = 1 or exists (select 1 from nfce "
                           "nof where nof.nof_origem_id = cast(ven.ven_idpk as varchar(20)) and nof.sincronizacao = 1))") +
               (ok ? " and ven.ven_idpk <> :aberta" : ""));
      if (ok) q.ParamByName("aberta").SetValue(aberta);
      q.Open();
    }
    const int n = q.Fields(0).AsInteger();
    q.Close();
    if (n > 0) r.emplace_back(f.rotulo, n);
  }
  return r;
}

void PrepararReset(const std::string& vendaAbertaIdpk, const std::function<void()>& enviar) {
  // What still waits after the send is not a refusal: the screen warns that pending rows are lost, and
  // the database is copied before it is deleted.
  try {
    // The sync service's own check first: it also refreshes the main window's pending state.
    auto& sincronizacao = kv::sync::SincronizacaoService();
    sincronizacao.VerificarPendenciasEnvio();
    // Its list covers the open company only; the reset deletes every company's rows, so the broader
    // count of this screen is asked as well, else another company's unsent rows would be lost unsent.
    const bool pendente = !sincronizacao.PendenciasEnvio().empty() || !PendenciasReset(vendaAbertaIdpk).empty();
    if (pendente && enviar) enviar();
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "btnResetarPdvTap", "frame.configuracao");
  }
}

void ResetarPdv(const std::string& emailUsuario) {
  // DeleteDB makes the backup first and deletes nothing when it fails.
  DM().DeleteDB();
  if (!emailUsuario.empty()) kv::sync::ApagarPastaLoginCache(emailUsuario);
}

}  // namespace kv::backoffice
