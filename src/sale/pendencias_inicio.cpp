#include "sale/pendencias_inicio.h"

#include <QStringList>
#include <algorithm>

#include "core/formatacao.h"
#include "core/formato_br.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadePendenciasInicio = "pendencias.inicio";

// The NFC-e issue marks the sale 'Finalizada' with its note before the send; finishing gives it its
// date. Authorised and dated is whole; authorised and undated was stopped in between.
constexpr const char* kSqlIncompletas =
    "select ven_idpk, ven_numero from venda where ven_empresa_idpk = :empresa and ven_status = 'Finalizada' "
    "and ven_nota_gerada = 'S' and ven_data_venda is null and exists (select 1 from nfce where nof_origem = 1 "
    "and nof_status = 3 and (nof_origem_id = cast(ven_idpk as varchar(32)) or (ven_idempotente is not null "
    "and origem_idempotente = ven_idempotente))) order by ven_idpk";

// When the authorised note of such a sale was issued: the moment the sale was closed at the counter.
constexpr const char* kSqlDataNota =
    "select first 1 nof_data_emissao, nof_hora_emissao from venda join nfce on nof_origem = 1 and nof_status = 3 and "
    "(nof_origem_id = cast(ven_idpk as varchar(32)) or (ven_idempotente is not null and origem_idempotente = "
    "ven_idempotente)) where ven_idpk = :id";

// Marked finished by its NFC-e issue, undated, and no note of it authorised (nor cancelled or
// reversed, which were authorised first): the issue stopped before the authority authorised it.
constexpr const char* kSqlNfceNaoAutorizada =
    "select ven_idpk, ven_numero from venda where ven_empresa_idpk = :empresa and ven_status = 'Finalizada' "
    "and ven_nota_gerada = 'S' and ven_data_venda is null and exists (select 1 from nfce where nof_origem = 1 "
    "and nof_status in (1, 2, 5) and (nof_origem_id = cast(ven_idpk as varchar(32)) or (ven_idempotente is not null "
    "and origem_idempotente = ven_idempotente))) and not exists (select 1 from nfce where nof_origem = 1 and "
    "nof_status in (3, 4, 6) and (nof_origem_id = cast(ven_idpk as varchar(32)) or (ven_idempotente is not null "
    "and origem_idempotente = ven_idempotente))) order by ven_idpk";

constexpr const char* kSqlNotasNaoAutorizadas =
    "select nof_status, nof_erro from venda join nfce on nof_origem = 1 and (nof_origem_id = cast(ven_idpk as "
    "varchar(32)) or (ven_idempotente is not null and origem_idempotente = ven_idempotente)) where ven_idpk = :id";

// Open again as a sale in progress is, only while the mark is still there.
constexpr const char* kSqlReabrirVenda =
    "update venda set ven_status = 'Pendente', ven_tipo = 'pedido', sincronizacao = 1 where ven_idpk = :id and "
    "ven_status = 'Finalizada' and ven_data_venda is null";

// An open sale with an active line marked paid by a recorded card or PIX movement, or an active line
// spending a credit voucher (the customer's credit is held by the line until the sale is finished:
// left to wait as an order nobody sees, it kept the voucher spent without a sale).
constexpr const char* kSqlCobrancaPaga =
    "select ven_idpk, ven_numero from venda where ven_idpk = :id and ven_empresa_idpk = :empresa and "
    "ven_status = 'Pendente' and exists (select 1 from venda_forma_pagamento vfp left outer join "
    "financeiro_movimento_cartao on fmc_idpk = vfp_antecipado_cartao_idpk left outer join financeiro_movimento_pix on "
    "fmp_idpk = vfp_antecipado_pix_idpk where vfp_venda_idpk = ven_idpk and vfp.situacao = 'A' and "
    "((vfp_antecipado_status = 2 and (fmc_status in ('Recebido', 'Confirmado') or fmp_status = 'Liquidado')) or "
    "(vfp_classificacao = 88 and vfp_vale_credito_idpk is not null)))";

// Lines linked to a PIX charge that is not marked paid: the charge may still be paid by the customer.
constexpr const char* kSqlAguardandoPix =
    "select distinct ven_idpk from venda join venda_forma_pagamento vfp on vfp_venda_idpk = ven_idpk where "
    "ven_empresa_idpk = :empresa and ven_status = 'Pendente' and vfp.situacao = 'A' and vfp_antecipado_pix_idpk is "
    "not null and coalesce(vfp_antecipado_status, 1) <> 2 order by ven_idpk";

// The sale of a line whose card-machine charge document is still kept open.
constexpr const char* kSqlAguardandoLinha =
    "select ven_idpk from venda join venda_forma_pagamento vfp on vfp_venda_idpk = ven_idpk where vfp_idpk = :id and "
    "ven_empresa_idpk = :empresa and ven_status = 'Pendente' and vfp.situacao = 'A' and "
    "coalesce(vfp_antecipado_status, 1) <> 2";

constexpr const char* kSqlAberta =
    "select ven_idpk, ven_numero from venda where ven_idpk = :id and ven_empresa_idpk = :empresa and "
    "ven_status = 'Pendente'";

bool Contem(const std::vector<QString>& ids, const QString& id) {
  for (const QString& i : ids)
    if (i.trimmed().toLongLong() == id.trimmed().toLongLong()) return true;
  return false;
}

QString NumeroRetomar(db::Query& q) {
  const QString numero = Texto(q, "ven_numero").trimmed();
  return numero.isEmpty() ? Texto(q, "ven_idpk")
                          : QString::fromStdString(kv::core::FormatarNumeroVenda(numero.toStdString()));
}

// Each candidate once, as a number, skipping empty and unreadable ids.
template <typename F>
std::vector<TVendaRetomar> Selecionar(ContextoVenda& ctx, const std::vector<QString>& candidatas, const char* sql, F marcar) {
  std::vector<TVendaRetomar> r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  for (const QString& c : candidatas) {
    bool ok = false;
    const qint64 id = c.trimmed().toLongLong(&ok);
    if (!ok || id == 0) continue;
    bool repetida = false;
    for (const auto& v : r) repetida = repetida || v.Idpk.toLongLong() == id;
    if (repetida) continue;
    auto q = ctx.Ler(sql, {{"id", db::Value(static_cast<long long>(id))}, {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
    if (q->IsEmpty()) continue;
    TVendaRetomar v{Texto(*q, "ven_idpk"), NumeroRetomar(*q)};
    marcar(v);
    r.push_back(v);
  }
  return r;
}

}  // namespace

std::vector<QString> VendasComCobrancaAguardando(ContextoVenda& ctx, const std::vector<QString>& linhasPos) {
  std::vector<QString> r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  const db::Value empresa = IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk);
  auto q = ctx.Ler(kSqlAguardandoPix, {{"empresa", empresa}});
  for (q->First(); !q->Eof(); q->Next()) r.push_back(Texto(*q, "ven_idpk"));
  for (const QString& linha : linhasPos) {
    bool ok = false;
    const qint64 id = linha.trimmed().toLongLong(&ok);
    if (!ok || id == 0) continue;
    auto l = ctx.Ler(kSqlAguardandoLinha, {{"id", db::Value(static_cast<long long>(id))}, {"empresa", empresa}});
    if (!l->IsEmpty() && !Contem(r, Texto(*l, "ven_idpk"))) r.push_back(Texto(*l, "ven_idpk"));
  }
  return r;
}

std::vector<TVendaRetomar> VendasAbertas(ContextoVenda& ctx, const std::vector<QString>& candidatas) {
  return Selecionar(ctx, candidatas, kSqlAberta, [](TVendaRetomar& v) { v.CobrancaAguardando = true; });
}

std::vector<TVendaRetomar> VendasComCobrancaPaga(ContextoVenda& ctx, const std::vector<QString>& candidatas) {
  return Selecionar(ctx, candidatas, kSqlCobrancaPaga, [](TVendaRetomar&) {});
}

QString TextoVendasRetomadas(const std::vector<TVendaRetomar>& vendas) {
  if (vendas.empty()) return {};
  const TVendaRetomar& primeira = vendas.front();
  // Fault mended: a charge with no code was announced as payable ("não cobre o cliente de novo"), and the sale waited for good.
  QString texto =
      primeira.Nfce == TNfceInterrompida::SemResposta
          ? QStringLiteral("A venda %1 estava emitindo a NFC-e quando o programa parou, sem a resposta da SEFAZ, e a "
                           "consulta não confirmou a autorização: a venda não foi finalizada e voltou ao caixa com seus "
                           "pagamentos. Emita a NFC-e de novo (\"Finalizar e Emitir NFC-e\"): a SEFAZ é consultada antes "
                           "de um novo envio.")
                .arg(primeira.Numero)
      : primeira.Nfce == TNfceInterrompida::NaoAutorizada
          ? QStringLiteral("A venda %1 estava emitindo a NFC-e quando o programa parou e a NFC-e não foi autorizada: a "
                           "venda não foi finalizada e voltou ao caixa com seus pagamentos. Emita a NFC-e de novo "
                           "(\"Finalizar e Emitir NFC-e\") ou finalize a venda sem NFC-e (\"Finalizar Venda\").")
                .arg(primeira.Numero)
      : primeira.CobrancaSemCodigo
          ? QStringLiteral("A venda %1 tem uma cobrança PIX sem código de pagamento, que o cliente não tem como pagar, e não "
                           "foi finalizada quando o programa parou: ela voltou ao caixa. Remova essa forma de pagamento e "
                           "cobre o cliente de novo.")
                .arg(primeira.Numero)
      : primeira.CobrancaAguardando
          ? QStringLiteral("A venda %1 tem uma cobrança (PIX ou maquininha) aguardando pagamento e não foi finalizada quando o "
                           "programa parou: ela voltou ao caixa. A cobrança continua sendo consultada e o recebimento será "
                           "avisado; não cobre o cliente de novo.")
                .arg(primeira.Numero)
          : QStringLiteral("A venda %1 já tem pagamento recebido (cartão, PIX ou vale-crédito) e não foi finalizada quando o "
                           "programa parou: ela voltou ao caixa. Confira e finalize a venda.")
                .arg(primeira.Numero);
  QStringList semNota, pagas, aguardando, semCodigo;
  for (size_t i = 1; i < vendas.size(); ++i)
    (vendas[i].Nfce != TNfceInterrompida::Nenhuma ? semNota
     : vendas[i].CobrancaSemCodigo               ? semCodigo
     : vendas[i].CobrancaAguardando              ? aguardando
                                                 : pagas)
        << vendas[i].Numero;
  if (!semNota.isEmpty())
    texto += QStringLiteral(" Também pararam na emissão da NFC-e, sem autorização, e aguardam a finalização: %1 (em Pedidos "
                            "em aberto).")
                 .arg(semNota.join(QStringLiteral(", ")));
  if (!pagas.isEmpty())
    texto += QStringLiteral(" Também têm pagamento recebido e aguardam a finalização: %1 (em Pedidos em aberto).")
                 .arg(pagas.join(QStringLiteral(", ")));
  if (!aguardando.isEmpty())
    texto += QStringLiteral(" Também têm cobrança aguardando pagamento: %1 (em Pedidos em aberto).")
                 .arg(aguardando.join(QStringLiteral(", ")));
  if (!semCodigo.isEmpty())
    texto += QStringLiteral(" Também têm cobrança PIX sem código de pagamento: %1 (em Pedidos em aberto); remova essas "
                            "formas de pagamento e cobre o cliente de novo.")
                 .arg(semCodigo.join(QStringLiteral(", ")));
  return texto;
}

QString TextoCobrancaRecebida(const std::vector<TVendaRetomar>& vendas) {
  if (vendas.empty()) return {};
  QStringList numeros;
  for (const auto& v : vendas) numeros << v.Numero;
  return vendas.size() == 1
             ? QStringLiteral("O pagamento da cobrança da venda %1 foi recebido. Confira e finalize a venda.").arg(numeros.front())
             : QStringLiteral("Os pagamentos das cobranças das vendas %1 foram recebidos. Confira e finalize as vendas.")
                   .arg(numeros.join(QStringLiteral(", ")));
}

std::vector<std::pair<QString, QString>> VendasNfceIncompletas(ContextoVenda& ctx) {
  std::vector<std::pair<QString, QString>> r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  auto q = ctx.Ler(kSqlIncompletas, {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) r.emplace_back(Texto(*q, "ven_idpk"), Texto(*q, "ven_numero"));
  return r;
}

std::vector<TVendaRetomar> ReabrirVendasNfceNaoAutorizada(ContextoVenda& ctx) {
  std::vector<TVendaRetomar> r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  const QString aberta = QString::fromStdString(VendaAbertaPublicada()).trimmed();
  auto q = ctx.Ler(kSqlNfceNaoAutorizada, {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TVendaRetomar v{Texto(*q, "ven_idpk"), NumeroRetomar(*q)};
    // Its issue may still be on this run's screen, between the mark and the finishing.
    if (!aberta.isEmpty() && v.Idpk.toLongLong() == aberta.toLongLong()) continue;
    try {
      v.Nfce = TNfceInterrompida::NaoAutorizada;
      auto n = ctx.Ler(kSqlNotasNaoAutorizadas, {{"id", IdOuNulo(v.Idpk)}});
      for (n->First(); !n->Eof(); n->Next())
        if (NotaSemResposta(n->FieldByName("nof_status").AsInteger(), Texto(*n, "nof_erro")))
          v.Nfce = TNfceInterrompida::SemResposta;
      bool reaberta = false;
      ctx.ExecInTransaction([&] {
        reaberta = ctx.Escrever(kSqlReabrirVenda, {{"id", IdOuNulo(v.Idpk)}})->RowsAffected() > 0;
      });
      if (reaberta) r.push_back(v);
    } catch (const std::exception& e) {
      ctx.Registrar(e, "ReabrirVendasNfceNaoAutorizada", kUnidadePendenciasInicio);
    }
  }
  return r;
}

TPendenciasInicio ConcluirPendenciasInicio(ContextoVenda& ctx, TCaixa& caixa, const std::vector<QString>& candidatas,
                                           const std::vector<QString>& aguardando, const std::vector<QString>& semCodigo) {
  TPendenciasInicio p;
  // Fault mended: a paid sale whose NFC-e issue stopped before an authorisation stayed finished with no date, cash line or stock, off the counter, and no one was told.
  std::vector<TVendaRetomar> semNota;
  try {
    semNota = ReabrirVendasNfceNaoAutorizada(ctx);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "ReabrirVendasNfceNaoAutorizada", kUnidadePendenciasInicio);
  }
  try {
    p.Retomar = VendasComCobrancaPaga(ctx, candidatas);
    // A sale killed while its charge waited was left as an order nobody looked at, and the charge
    // paid later went unnoticed: it comes back too.
    std::vector<TVendaRetomar> esperando;
    for (auto& v : VendasAbertas(ctx, aguardando)) {
      v.CobrancaSemCodigo = Contem(semCodigo, v.Idpk);
      bool ja = false;
      for (const auto& r : p.Retomar) ja = ja || r.Idpk == v.Idpk;
      if (!ja) esperando.push_back(v);
    }
    // The sale that was on the counter goes back first.
    const QString balcao = candidatas.empty() ? QString() : candidatas.front().trimmed();
    const bool balcaoPaga = !p.Retomar.empty() && p.Retomar.front().Idpk == balcao;
    for (auto& v : esperando) {
      if (!balcaoPaga && !balcao.isEmpty() && v.Idpk == balcao)
        p.Retomar.insert(p.Retomar.begin(), v);
      else
        p.Retomar.push_back(v);
    }
  } catch (const std::exception& e) {
    ctx.Registrar(e, "VendasComCobrancaPaga", kUnidadePendenciasInicio);
  }
  // Those go back first (the one on the counter when the program stopped before them), each once.
  if (!semNota.empty()) {
    const QString balcao = candidatas.empty() ? QString() : candidatas.front().trimmed();
    std::stable_partition(semNota.begin(), semNota.end(), [&](const TVendaRetomar& v) { return v.Idpk == balcao; });
    for (const auto& v : p.Retomar)
      if (std::none_of(semNota.begin(), semNota.end(), [&](const TVendaRetomar& s) { return s.Idpk == v.Idpk; }))
        semNota.push_back(v);
    p.Retomar = std::move(semNota);
  }
  std::vector<std::pair<QString, QString>> vendas;
  try {
    vendas = VendasNfceIncompletas(ctx);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "VendasNfceIncompletas", kUnidadePendenciasInicio);
  }
  if (!vendas.empty()) caixa.PreencheCaixaAberto();
  // The finishing's own toasts would say "could not finish" once per sale; the notice says it once.
  INotificador* notificador = ctx.Notificador;
  ctx.Notificador = &NotificadorNulo();
  for (const auto& [id, numero] : vendas) {
    TVenda venda(ctx, &caixa);
    venda.VendaIdpk = id;
    try {
      auto q = ctx.Ler("select ven_data_pedido from venda where ven_idpk = :id", {{"id", IdOuNulo(id)}});
      venda.EditandoPedido = !q->IsEmpty() && !q->FieldByName("ven_data_pedido").IsNull();
    } catch (const std::exception& e) {
      ctx.Registrar(e, "VendasNfceIncompletas", kUnidadePendenciasInicio);
    }
    // Fault mended: finished with this start's time, a sale of another day was counted on this one. It
    // keeps the moment its note was issued, written with the finishing (or neither is).
    QDateTime data;
    try {
      auto n = ctx.Ler(kSqlDataNota, {{"id", IdOuNulo(id)}});
      if (!n->IsEmpty() && !n->FieldByName("nof_data_emissao").IsNull()) {
        const db::Field& hora = n->FieldByName("nof_hora_emissao");
        data = QDateTime(n->FieldByName("nof_data_emissao").AsDate(), hora.IsNull() ? QTime(0, 0) : hora.AsTime());
      }
    } catch (const std::exception& e) {
      ctx.Registrar(e, "VendasNfceIncompletas", kUnidadePendenciasInicio);
    }
    bool ok = false;
    try {
      ctx.ExecInTransaction([&] {
        ok = venda.FinalizarVenda();
        if (!ok || !data.isValid()) return;
        ctx.Escrever("update venda set ven_data_venda = :data, ven_data = :dia, ven_hora = :hora where ven_idpk = :id",
                     {{"data", db::Value(data)},
                      {"dia", db::Value(data.date())},
                      {"hora", db::Value(data.time())},
                      {"id", IdOuNulo(id)}});
        // Fault mended: posted with this start's day, the sale's cash lines were missing from the
        // register's totals of the day it was sold. They carry the sale's own day.
        ctx.Escrever("update financeiro_conta_lancamento set fcl_data = :dia where fcl_origem = 1 and fcl_origem_id = :id",
                     {{"dia", db::Value(data.date())}, {"id", db::Value(id.trimmed())}});
      });
    } catch (const std::exception& e) {
      ok = false;
      ctx.Registrar(e, "VendasNfceIncompletas", kUnidadePendenciasInicio);
    }
    const QString nome = numero.trimmed().isEmpty() ? id : QString::fromStdString(kv::core::FormatarNumeroVenda(numero.toStdString()));
    (ok ? p.Concluidas : p.Pendentes).push_back(nome);
  }
  ctx.Notificador = notificador;
  p.AvisoCaixa = AvisoFechamentoInterrompido(ctx, caixa, caixa.PegaIdpkCaixaAberto());
  return p;
}

std::optional<QString> AvisoFechamentoInterrompido(ContextoVenda& ctx, TCaixa& caixa, const QString& caixaIdpk) {
  try {
    const auto retirado = caixa.RetiradaFechamentoInterrompido(caixaIdpk);
    if (!retirado) return std::nullopt;
    auto q = ctx.Ler("select cai_numero from caixa where cai_idpk = :id", {{"id", db::Value(caixaIdpk)}});
    const QString numero =
        q->IsEmpty() ? QString() : QString::fromStdString(kv::core::FormatarNumeroCaixa(q->FieldByName("cai_numero").AsLargeInt()));
    return QStringLiteral("O fechamento do caixa %1 foi interrompido: a retirada de fechamento de %2 já está lançada, "
                          "mas o caixa continua aberto. Confira o saldo antes de fechar e não lance essa retirada de novo.")
        .arg(numero, QString::fromStdString(kv::core::FormatarMoedaBR(*retirado)));
  } catch (const std::exception& e) {
    ctx.Registrar(e, "FechamentoInterrompido", kUnidadePendenciasInicio);
    return std::nullopt;
  }
}

QString TextoPendenciasInicio(const TPendenciasInicio& p) {
  QStringList partes;
  if (!p.Concluidas.empty())
    partes << QStringLiteral("Vendas com NFC-e autorizada concluídas ao iniciar (lançamentos de caixa e estoque): %1.")
                  .arg(QStringList(p.Concluidas.begin(), p.Concluidas.end()).join(QStringLiteral(", ")));
  if (!p.Pendentes.empty())
    partes << QStringLiteral("Vendas com NFC-e autorizada ainda não concluídas: %1. Serão concluídas ao abrir o caixa ou ao iniciar "
                                  "o programa de novo.")
                  .arg(QStringList(p.Pendentes.begin(), p.Pendentes.end()).join(QStringLiteral(", ")));
  if (p.AvisoCaixa) partes << *p.AvisoCaixa;
  if (!p.Retomar.empty()) partes << TextoVendasRetomadas(p.Retomar);
  return partes.join(QStringLiteral("\r\n\r\n"));
}

}  // namespace kv::sale
