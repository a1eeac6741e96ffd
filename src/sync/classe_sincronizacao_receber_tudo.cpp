// Full receive of the synchronisation service: every company of the logged user, with a period
// per group of tables; and the refresh of the NCM and IBPT tables.
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "sync/chamada_sincronizador.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

namespace {

bool EhZero(const QDateTime& d) { return !d.isValid() || d <= core::DataHoraZero(); }

struct TEmpresaRecebida {
  long long idpk = 0;
  std::string cidade;
};

// The company's stored mark; creates its config row (next codigo) when it has none.
QDateTime MarcaOuCriarConfig(long long empresa) {
  auto& dm = core::DM();
  QDateTime marca = core::DataHoraZero();
  try {
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      q.SetSQL("select data_ultima_sincronizacao from config where empresa_idpk = :e");
      q.ParamByName("e").SetValue(empresa);
      q.Open();
      if (!q.Eof()) {
        if (!q.Fields(0).IsNull()) marca = q.Fields(0).AsDateTime();
        return;
      }
      q.Close();
      q.Open("select max(codigo) as codigo from config");
      long long codigo = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsLargeInt();
      q.Close();
      q.SetSQL("insert into config (codigo, empresa_idpk) values (:c, :e)");
      q.ParamByName("c").SetValue(codigo + 1);
      q.ParamByName("e").SetValue(empresa);
      q.ExecSQL();
    });
  } catch (const std::exception&) {
    // Treated as a company without a stored mark.
  }
  return marca;
}

// The only account (or machine) of a kind becomes the company's default.
void DefinirPadrao(long long empresa, const std::string& consulta, const std::string& coluna) {
  auto& dm = core::DM();
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
    q.SetSQL(consulta);
    q.ParamByName("e").SetValue(empresa);
    q.Open();
    std::vector<long long> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsLargeInt());
    if (ids.size() != 1) return;
    q.Close();
    q.SetSQL("update config set " + coluna + " = :v where empresa_idpk = :e");
    q.ParamByName("v").SetValue(ids.front());
    q.ParamByName("e").SetValue(empresa);
    q.ExecSQL();
  });
}

// The receipt header of a company that has none yet, from the company and its city.
void CriarEmpresaImpressao(long long empresa) {
  auto& dm = core::DM();
  try {
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      q.SetSQL("select first 1 1 from empresa_impressao where empresa_idpk = :e");
      q.ParamByName("e").SetValue(empresa);
      q.Open();
      if (!q.Eof()) return;
      q.Close();
      q.SetSQL(
          "insert into empresa_impressao (empresa_idpk, emi_cnpj_cpf, emi_ie_rg, emi_nome_razaosocial, "
          "emi_nome_fantasia, emi_telefone, emi_cep, emi_logradouro, emi_logradouro_numero, emi_complemento, "
          "emi_bairro, emi_cidade, emi_email, emi_uf) "
          "select emp_idpk, emp_cnpj_cpf, emp_ie_rg, emp_nome_razaosocial, emp_nome_fantasia, emp_telefone_principal, "
          "emp_cep, emp_logradouro, emp_logradouro_numero, emp_complemento, emp_bairro, cid_cidade, emp_email, cid_uf "
          "from empresa left outer join cidade on cid_idpk = emp_cidade_idpk where emp_idpk = :e");
      q.ParamByName("e").SetValue(empresa);
      q.ExecSQL();
    });
  } catch (const std::exception& e) {
    dm.RegistrarExcecao(e, "ReceberTudo/CriaEmpresaImpressao", "classe.sincronizacao");
  }
}

}  // namespace

bool TSincronizacaoService::ReceberTudo(const QDateTime& ADataCadastros, const QDateTime& ADataVendas,
                                        const QDateTime& ADataFinanceiro, const QDateTime& ADataContasReceber,
                                        bool AReceberTudo) {
  ExibirAguardando = true;
  AtualizarParametros = false;
  AtualizarTela = false;
  bool globaisPendentes = true;
  auto& dm = core::DM();
  IniciarRodadaRespostas();

  if (!Engine().Interno().TestarServidorOnline()) {
    ChamarUI(SincronizacaoUI().Toast, Engine().Interno().MensagemServidorIndisponivel(), std::string("aviso"),
             std::string("TopCentro"), 6);
    RegistrarRecebimento(false);
    return false;
  }
  // The full receive waits for a run in progress (an automatic cycle ends on its own).
  std::unique_lock trava(TravaSincronizacao());
  dm.StatusSincronizacao = core::stsEmAndamento;
  struct Baixar {
    ~Baixar() {
      core::DM().StatusSincronizacao = core::stsParado;
      ChamarUI(SincronizacaoUI().FecharAguardando);
    }
  } baixar;

  {
    std::lock_guard lock(FIncompletosMutex);
    FIncompletos.clear();
  }
  const std::optional<QDateTime> marcaServidor = NovaMarca(300);
  if (!Logar(true, true)) {
    RegistrarRecebimento(false);
    return false;
  }

  const core::TDadosUsuario u = core::Usuario().DadosUsuario();
  long long usuario = 0;
  core::TryStrToInt64(u.Idpk, usuario);
  UltimaUfSincronizada.clear();
  std::vector<TEmpresaRecebida> empresas;
  {
    db::Query q(dm.conexaoLeitura);
    q.SetSQL(
        "select emp_idpk, emp_cidade_idpk from usuario_empresa left outer join empresa on emp_idpk = use_empresa_idpk "
        "where use_usuario_idpk = :u order by emp_idpk asc");
    q.ParamByName("u").SetValue(usuario);
    q.Open();
    for (; !q.Eof(); q.Next())
      if (!q.FieldByName("emp_idpk").IsNull())
        empresas.push_back({q.FieldByName("emp_idpk").AsLargeInt(), q.FieldByName("emp_cidade_idpk").AsString()});
  }

  bool tudoOk = true;
  const QDateTime agora = QDateTime::currentDateTime();
  for (const TEmpresaRecebida& emp : empresas) {
    bool ok = true;
    auto passo = [&](bool r) { ok = r && ok; };
    DataSincronizacao = core::DataHoraZero();
    CidadeIdpk = emp.cidade;
    Engine().SetEmpresaIdpk(std::to_string(emp.idpk));
    Engine().SetUsuarioIdpk(u.Idpk);
    const QDateTime armazenada = MarcaOuCriarConfig(emp.idpk);
    const bool semMarca = EhZero(armazenada);
    const bool usarPeriodos = AReceberTudo || semMarca;

    DataSincronizacao = usarPeriodos ? agora.addMonths(-240) : armazenada;
    passo(ReceberEmpresas());
    passo(ReceberUsuarios());
    passo(ReceberParametros());
    passo(ReceberPersonalizacao());
    passo(ReceberSequenciaFiscal());
    passo(ReceberRegraPreenchimentoFiscal());
    passo(ReceberTabelaPrecoFiscal());
    passo(ReceberRegraFiscal());
    passo(ReceberProdutoAdicional());
    passo(ReceberCategorias());

    if ((globaisPendentes && semMarca) || AReceberTudo) {
      globaisPendentes = false;
      DataSincronizacao = core::DataHoraZero();
      passo(ReceberCidades());
      passo(ReceberOrigensProdutos());
      passo(ReceberUnidadesProdutos());
      passo(ReceberTabelaAnp());
      passo(ReceberNcmsProdutos());
      passo(ReceberVendedor());
    }
    if (!CidadeIdpk.empty()) passo(ReceberIbpt());

    DataSincronizacao = ADataCadastros;
    passo(ReceberClientes());
    passo(ReceberValeCredito("", false));
    passo(ReceberValeCredito("", true));
    passo(ReceberTabelasPrecos());
    passo(ReceberFinanceiroCategoria());
    passo(ReceberFinanceiroConta());

    DataSincronizacao = usarPeriodos ? ADataCadastros : armazenada;
    passo(ReceberProdutos());
    passo(ReceberCodBarraPacoteProdutos());
    passo(ReceberProdutoAdicionalItem());
    passo(ReceberEstoquesProdutos());
    passo(ReceberFormasPagamento());
    passo(ReceberCondicoesPagamento());
    DefinirPadrao(emp.idpk, "select fco_idpk from financeiro_conta where (fco_tipo = 'C') and (fco_empresa_idpk = :e)",
                  "conta_caixa_padrao_idpk");
    passo(ReceberFinanceiroContaPos());
    DefinirPadrao(emp.idpk,
                  "select fbp_idpk from financeiro_banco_pos where (fbp_status = 2) and (fbp_empresa_idpk = :e)",
                  "banco_pos_padrao_idpk");

    DataSincronizacao = ADataFinanceiro;
    passo(ReceberFinanceiroMovimentoBoleto());
    passo(ReceberFinanceiroMovimentoPix());
    passo(ReceberFinanceiroMovimentoCartao());
    passo(ReceberCaixas());
    passo(ReceberFinanceiroContaLancamento());

    DataSincronizacao = ADataContasReceber;
    passo(ReceberFinanceiroMovimento());
    // Entries changed on the server by themselves are not nested in a changed receivable: without this
    // step they never reached the device (a receivable with the wrong balance).
    passo(ReceberFinanceiroMovimentoLancamento());

    DataSincronizacao = usarPeriodos ? ADataVendas : armazenada;
    ReceberVendas("", "", true);
    // The sales step answers with text, not success: whether its download reached the end is asked apart, so
    // that a sales page lost to an error cannot let the mark move past sales never received (lost sales).
    passo(Concluido("ReceberVendas", Engine().Venda().UltimoGetCompleto()));
    passo(ReceberNfce(""));
    passo(ReceberDevolucoes("", "", false));
    passo(ReceberDevolucoes("", "", true));

    ChamarUI(SincronizacaoUI().Aguardando, std::string("Atualizando configurações da empresa..."));
    // The mark moves only for a company whose every download reached its end: moving it after a step that
    // swallowed an error would skip the rows that step never received, and they would never come again.
    if (ok) {
      try {
        dm.ExecInTransaction(dm.transacaoEscrita, [&] {
          db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
          q.SetSQL("update config set data_ultima_sincronizacao = :data_ultima_sincronizacao where empresa_idpk = :e");
          // Without the server's clock a stored mark stays (the device's clock may run ahead of the
          // server's); a company with none takes the device's clock less the same step back.
          q.ParamByName("data_ultima_sincronizacao")
              .SetValue(marcaServidor ? *marcaServidor : semMarca ? agora.addSecs(-300) : armazenada);
          q.ParamByName("e").SetValue(emp.idpk);
          q.ExecSQL();
        });
      } catch (const std::exception&) {
        ok = false;  // the next run uses the old mark
      }
    }
    tudoOk = ok && tudoOk;
    CriarEmpresaImpressao(emp.idpk);
  }
  core::Empresa().EsquecerIdpk();
  if (!tudoOk) AvisarRespostaNaoCompreendida();
  if (Engine().Token().empty()) ChamarUI(SincronizacaoUI().AbrirRota, std::string("ROUTE/AUTENTICAR"), Json::object());
  RegistrarRecebimento(tudoOk);
  return tudoOk;
}

void TSincronizacaoService::ReceberNcmEmpresa() {
  if (!Engine().Interno().TestarServidorOnline()) {
    ChamarUI(SincronizacaoUI().Toast, Engine().Interno().MensagemServidorIndisponivel(), std::string("aviso"),
             std::string("TopCentro"), 6);
    return;
  }
  std::lock_guard trava(TravaSincronizacao());
  if (!Logar(true, ExibirAguardando, "Fazendo o login")) return;
  std::string ultimaUf;
  MostrarPasso("ReceberNcmsProdutos", "Sincronizando NCMs dos produtos...");
  try {
    auto& s = Engine().ProdutoNcm();
    s.SetultimaSincronizacao(core::DataHoraZero());
    ChamarSincronizador(s, KV_OPERACAO(Get), KV_OPERACAO(get));
  } catch (const std::exception&) {
    // The NCM table is optional here; the states' tables still come.
  }
  db::Query q(core::DM().conexaoLeitura);
  q.Open("select emp_idpk, emp_nome_razaosocial, emp_cidade_idpk from empresa");
  for (; !q.Eof(); q.Next()) {
    long long cidade = 0;
    if (!core::TryStrToInt64(q.FieldByName("emp_cidade_idpk").AsString(), cidade)) {
      ChamarUI(SincronizacaoUI().Toast,
               "É necessário preencher a cidade da empresa " + q.FieldByName("emp_nome_razaosocial").AsString() +
                   " para atualizar os NCMs",
               std::string("aviso"), std::string("TopCentro"), 5);
      continue;
    }
    db::Query c(core::DM().conexaoLeitura);
    c.SetSQL("select cid_uf from cidade where cid_idpk = :c");
    c.ParamByName("c").SetValue(cidade);
    c.Open();
    const std::string uf = c.Eof() ? std::string() : c.Fields(0).AsString();
    if (uf == ultimaUf) continue;
    ultimaUf = uf;
    if (ExibirAguardando) ChamarUI(SincronizacaoUI().Aguardando, "Sincronizando NCMs do " + uf + "...");
    auto& s = Engine().Ibpt();
    s.SetultimaSincronizacao(core::DataHoraZero());
    ChamarSincronizador(s, KV_OPERACAO(get, uf), KV_OPERACAO(Get, uf));
  }
}

}  // namespace kv::sync
