#include "sync/sincronizacao_cliente.h"

#include "core/dataset_json.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/mescla_registro.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

namespace {

constexpr int kPagina = 2000;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A column's text as the upload sends it: pt-BR numbers and dates, empty for NULL.
std::string TextoCampo(const db::Field& f) {
  if (f.IsNull()) return {};
  switch (f.Kind()) {
    case db::FieldKind::SmallInt:
    case db::FieldKind::Integer:
    case db::FieldKind::LargeInt:
      return std::to_string(f.AsLargeInt());
    case db::FieldKind::Float:
    case db::FieldKind::Bcd:
      return core::FloatToStrBR(f.AsFloat());
    case db::FieldKind::Date:
      return core::DateToStrBR(f.AsDate());
    case db::FieldKind::DateTime:
      return core::DateTimeToStrBR(f.AsDateTime());
    case db::FieldKind::Time:
      return core::TimeToStrBR(f.AsTime());
    default:
      return f.AsString();
  }
}

void Membros(Json& obj, db::Query& q, std::initializer_list<const char*> nomes) {
  for (const char* n : nomes) {
    db::Field* f = q.FindField(n);
    obj[n] = f ? TextoCampo(*f) : std::string();
  }
}

// The id member of a row: a number, only when the local id is above 0.
void Id(Json& obj, db::Query& q, const char* nome) {
  db::Field* f = q.FindField(nome);
  if (f && !f->IsNull() && f->AsLargeInt() > 0) obj[nome] = f->AsLargeInt();
}

void Exec(db::Query& q, const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params) {
  q.SetSQL(sql);
  for (const auto& [k, v] : params) q.ParamByName(k).SetValue(v);
  q.ExecSQL();
}

}  // namespace

Json TCliente::MontarCorpo(db::Query& c) {
  const std::string empresa = EmpresaIdpk();
  const db::Value pessoaId = c.FieldByName("cli_pessoa_idpk").GetValue();
  long long idEmpresa = 0;
  core::TryStrToInt64(empresa, idEmpresa);

  Json pessoa = Json::object();
  Id(pessoa, c, "pes_idpk");
  Membros(pessoa, c, {"pes_empresa_idpk", "pes_im", "pes_cnh"});
  db::Query filhos(*ConexaoSinc(), TransacaoSinc());
  struct Filho {
    const char* membro;
    const char* prefixo;
    std::initializer_list<const char*> campos;
  };
  const Filho tabelas[] = {
      {"email", "ema",
       {"ema_empresa_idpk", "ema_pessoa_idpk", "ema_email", "ema_principal", "ema_geral", "ema_comercial", "ema_descricao",
        "ema_financeiro", "ema_documentos_fiscais"}},
      {"endereco", "end",
       {"end_empresa_idpk", "end_cep", "end_bairro", "end_numero", "end_descricao", "end_principal", "end_tipogeral",
        "end_logradouro", "end_cidade_idpk", "end_complemento", "end_pessoa_idpk", "end_tipoentrega",
        "end_tipocorrespondencia"}},
      {"telefone", "tel",
       {"tel_empresa_idpk", "tel_telefone", "tel_principal", "tel_descricao", "tel_pessoa_idpk"}},
  };
  for (const Filho& t : tabelas) {
    const std::string p = t.prefixo;
    filhos.SetSQL("select * from " + std::string(t.membro) + " where (" + p + "_empresa_idpk = :empresa) and (" + p +
                  "_pessoa_idpk = :pessoa) order by " + p + "_idpk desc");
    filhos.ParamByName("empresa").SetValue(idEmpresa);
    filhos.ParamByName("pessoa").SetValue(pessoaId);
    filhos.Open();
    Json linhas = Json::array();
    for (filhos.First(); !filhos.Eof(); filhos.Next()) {
      Json linha = Json::object();
      Id(linha, filhos, (p + "_idpk").c_str());
      Membros(linha, filhos, t.campos);
      linhas.push_back(std::move(linha));
    }
    filhos.Close();
    pessoa[t.membro] = std::move(linhas);
  }
  Membros(pessoa, c,
          {"pes_cnae", "pes_sexo", "pes_ie_rg", "pes_conjuge", "pes_cnpj_cpf", "pes_filiacao", "pes_rg_orgao", "pes_rg_estado",
           "pes_rg_emissao", "pes_observacoes", "pes_responsavel", "pes_tipo_pessoa", "pes_cnh_validade", "pes_estado_civil",
           "pes_nome_fantasia", "pes_doc_estrangeiro", "pes_nome_razaosocial", "pes_data_nascimento_abertura"});

  Json corpo = Json::object();
  corpo["pessoa"] = std::move(pessoa);
  Membros(corpo, c,
          {"cli_empresa_idpk", "cli_renda", "cli_limite", "cli_status", "cli_moradia", "cli_profissao", "cli_indicadorie",
           "cli_referencia1", "cli_referencia2", "cli_datacadastro", "cli_consumidorfinal", "cli_fiscal_perfil",
           "cli_nota_fiscal_infadic", "cli_clienteloja_idpk", "cli_dataultimacompra", "cli_empresa_trabalho",
           "cli_situacaocadastro", "cli_clienteregiao_idpk", "cli_ramos_atividade_idpk"});
  return corpo;
}

void TCliente::TrocarIdCliente(long long antigo, long long novo, bool enviado) {
  db::Query q(*ConexaoSinc(), TransacaoSinc());
  q.SetSQL("select count(*) from cliente where cli_idpk = :novo");
  q.ParamByName("novo").SetValue(novo);
  q.Open();
  const bool jaExiste = q.Fields(0).AsLargeInt() > 0;
  q.Close();
  const std::vector<std::pair<std::string, db::Value>> ids = {{"novo", novo}, {"antigo", antigo}};
  if (jaExiste) {
    // The download got there first: renumbered onto its row, the local customer broke the key and the upload failed.
    Exec(q, "delete from cliente_usuario where clu_cliente_idpk = :antigo", {{"antigo", antigo}});
    Exec(q, "delete from cliente where cli_idpk = :antigo", {{"antigo", antigo}});
  } else {
    Exec(q, std::string("update cliente set ") + (enviado ? "sincronizacao = 0, " : "") +
                "cli_idpk = :novo where (cli_idpk = :antigo)",
         ids);
    // The customer's users follow it: left behind, they pointed at an id that no longer exists.
    Exec(q, "update cliente_usuario set clu_cliente_idpk = :novo where (clu_cliente_idpk = :antigo)", ids);
  }
  Exec(q, "update venda set ven_cliente_idpk = :novo where (ven_cliente_idpk = :antigo)", ids);
  Exec(q, "update nfce set nof_cliente_idpk = :novo where (nof_cliente_idpk = :antigo)", ids);
  Exec(q, "update devolucao set dev_cliente_idpk = :novo where (dev_cliente_idpk = :antigo)", ids);
  Exec(q, "update vale_credito set vac_cliente_idpk = :novo where (vac_cliente_idpk = :antigo)", ids);
}

// Fault mended (a correction made after a lost creation answer was lost): the customer the server holds
// is the one the device created, and the device's own version may be newer (a corrected name, a new
// phone). It takes the server's customer and person ids and stays waiting, so that it goes up as an
// update; the person's addresses, phones and e-mails follow their person. False when the server's person
// is already on this device under its own id: then the server's copy is taken as before.
bool TCliente::AssumirIdsServidor(long long cliente, long long pessoa, long long clienteServidor,
                                  long long pessoaServidor) {
  if (clienteServidor <= 0 || pessoaServidor <= 0) return false;
  db::Query q(*ConexaoSinc(), TransacaoSinc());
  if (pessoa != pessoaServidor) {
    q.SetSQL("select count(*) from pessoa where pes_idpk = :p");
    q.ParamByName("p").SetValue(pessoaServidor);
    q.Open();
    const bool existe = q.Fields(0).AsLargeInt() > 0;
    q.Close();
    if (existe) return false;
  }
  TrocarIdCliente(cliente, clienteServidor, false);
  if (pessoa == pessoaServidor) return true;
  const std::vector<std::pair<std::string, db::Value>> ids = {{"novo", pessoaServidor}, {"antigo", pessoa}};
  for (const char* t : {"pessoa set pes_idpk = :novo where pes_idpk", "cliente set cli_pessoa_idpk = :novo where cli_pessoa_idpk",
                        "email set ema_pessoa_idpk = :novo where ema_pessoa_idpk",
                        "endereco set end_pessoa_idpk = :novo where end_pessoa_idpk",
                        "telefone set tel_pessoa_idpk = :novo where tel_pessoa_idpk",
                        "cliente_ordem set clo_pessoa_idpk = :novo where clo_pessoa_idpk"})
    Exec(q, std::string("update ") + t + " = :antigo", ids);
  return true;
}

bool TCliente::get(const std::string& ClienteIdpk) {
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.sucessoPorPagina = true;
  p.tagGravacao = "GetClientes/ClientesCompleta";
  p.url = [&](long long inicial, const std::string& contar) {
    std::string url = UrlApi("Cliente/Cliente");
    if (!ClienteIdpk.empty()) url += "/" + UrlEncode(ClienteIdpk);
    return url + PecaEmpresa() + "&fields_remove=forma_pagamento,condicao_pagamento" + PecaMarca() +
           PecaPaginas(inicial, kPagina, contar) + "&tipo_consulta=D";
  };
  long long empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  bool registroFalhou = false;
  bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    auto& c = *ConexaoSinc();
    TMesclaRegistro pessoas(c, TransacaoSinc(), "pessoa", "pes_idpk");
    TMesclaRegistro emails(c, TransacaoSinc(), "email", "ema_idpk");
    TMesclaRegistro enderecos(c, TransacaoSinc(), "endereco", "end_idpk");
    TMesclaRegistro telefones(c, TransacaoSinc(), "telefone", "tel_idpk");
    TMesclaRegistro clientes(c, TransacaoSinc(), "cliente", "cli_idpk");
    // The upload sends a customer's missing numbers as "" and the server hands them back so: refused,
    // every customer edited on this device would stop coming down (lost data); they are stored as none.
    for (TMesclaRegistro* m : {&pessoas, &emails, &enderecos, &telefones, &clientes}) m->VazioEhNulo(true);
    db::Query q(c, TransacaoSinc());
    for (const Json& r : registros) {
      try {
        // Each record in a transaction of its own inside the page's (a savepoint): a record that
        // fails halfway leaves nothing, where its rows written before the failure would leave a
        // customer without its person, or a person without its addresses.
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          if (!r.is_object() || !r.contains("pessoa") || !r["pessoa"].is_object())
            throw std::runtime_error("Cliente sem pessoa: " + core::PegarJsonTexto(r, "cli_idpk"));
          const Json& pessoa = r["pessoa"];
          const db::Value id = ValorChave(r.contains("cli_idpk") ? &r["cli_idpk"] : nullptr, "cliente");
          long long pessoaLocal = 0;
          if (clientes.Carregar(id)) {
            // Edited on the device and not sent yet: the device's version goes up first. Overwritten
            // here, the operator's edit would be lost without ever reaching the server.
            if (clientes.Editor().Get("sincronizacao").AsInt64() == 1) return;
            pessoaLocal = clientes.Editor().Get("cli_pessoa_idpk").AsInt64();
          } else {
            // A customer whose creation reached the server while the answer was lost.
            const std::string documento = core::PegarJsonTexto(pessoa, "pes_cnpj_cpf");
            if (!Trim(documento).empty()) {
              q.SetSQL("select first 1 cli.cli_idpk, cli.cli_pessoa_idpk from cliente cli join pessoa pes on "
                       "pes.pes_idpk = cli.cli_pessoa_idpk where cli.cli_idpk < 0 and cli.cli_empresa_idpk = :empresa "
                       "and pes.pes_cnpj_cpf = :documento order by cli.cli_idpk desc");
              q.ParamByName("empresa").SetValue(empresa);
              q.ParamByName("documento").SetValue(core::LimparCpfCnpj(documento));
              q.Open();
              if (!q.Eof()) {
                const long long antigo = q.Fields(0).AsLargeInt();
                const long long pessoaAntiga = q.Fields(1).AsLargeInt();
                q.Close();
                if (AssumirIdsServidor(antigo, pessoaAntiga, id.AsInt64(), core::PegarJsonInt64(pessoa, "pes_idpk")))
                  return;
                TrocarIdCliente(antigo, id.AsInt64());
                pessoaLocal = pessoaAntiga;
              }
              q.Close();
            }
          }
          pessoas.Mesclar(pessoa);
          for (auto [membro, mescla] : {std::pair{"email", &emails}, std::pair{"endereco", &enderecos},
                                        std::pair{"telefone", &telefones}})
            if (pessoa.contains(membro) && pessoa[membro].is_array())
              for (const Json& linha : pessoa[membro]) mescla->Mesclar(linha);
          clientes.MesclarPorChave(id, r, [](db::RecordEditor& e) { e.Set("sincronizacao", 0); });
          if (r.contains("cliente_usuario") && r["cliente_usuario"].is_array()) {
            for (const Json& cu : r["cliente_usuario"]) {
              db::RecordEditor e(c, TransacaoSinc(), "cliente_usuario");
              const db::Value usuario = ValorChave(cu.contains("clu_usuario_idpk") ? &cu["clu_usuario_idpk"] : nullptr,
                                                   "cliente_usuario");
              const db::Value cliente = ValorChave(cu.contains("clu_cliente_idpk") ? &cu["clu_cliente_idpk"] : nullptr,
                                                   "cliente_usuario");
              if (e.Load({{"clu_usuario_idpk", usuario}, {"clu_cliente_idpk", cliente}})) e.Edit();
              else e.Append();
              core::PreencherCamposComJson(&e, &cu);
              e.Post();
            }
          }
          // Fault mended (a phone or address kept twice): the device's rows of the person that went up
          // without an id come back in the server's copy under the server's ids; the device's are dropped.
          const long long pessoaServidor = core::PegarJsonInt64(pessoa, "pes_idpk");
          for (auto [membro, tabela] : {std::pair{"email", "email where ema_pessoa_idpk = :p and ema_idpk < 0"},
                                        std::pair{"endereco", "endereco where end_pessoa_idpk = :p and end_idpk < 0"},
                                        std::pair{"telefone", "telefone where tel_pessoa_idpk = :p and tel_idpk < 0"}})
            if (pessoaServidor > 0 && pessoa.contains(membro) && pessoa[membro].is_array())
              Exec(q, std::string("delete from ") + tabela +
                          " and not exists (select 1 from cliente where cli_pessoa_idpk = :p and sincronizacao = 1)",
                   {{"p", pessoaServidor}});
          // The person the device made for the customer gives way to the server's.
          if (pessoaLocal < 0 && pessoaLocal != pessoaServidor) {
            for (const char* t : {"email where ema_pessoa_idpk", "endereco where end_pessoa_idpk",
                                  "telefone where tel_pessoa_idpk", "pessoa where pes_idpk"})
              Exec(q, std::string("delete from ") + t + " = :p", {{"p", pessoaLocal}});
          }
        });
      } catch (const std::exception& e) {
        Registrar(e.what(), "GetClientes");
        registroFalhou = true;
      }
    }
  });
  return ok && !registroFalhou;
}

std::string TCliente::postPut(const std::string& ClienteIdpk) {
  std::string resultado;
  long long empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  db::Query clientes(*ConexaoSinc(), TransacaoSinc());
  std::string sql =
      "select * from cliente cli left outer join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk "
      "where (cli.sincronizacao = 1) and (cli.cli_empresa_idpk = :empresa)";
  long long umCliente = 0;
  const bool so = !Trim(ClienteIdpk).empty();
  if (so) {
    if (!core::TryStrToInt64(Trim(ClienteIdpk), umCliente)) return resultado;
    sql += " and (cli.cli_idpk = :cliente)";
  }
  clientes.SetSQL(sql + " order by cli.cli_idpk desc");
  clientes.ParamByName("empresa").SetValue(empresa);
  if (so) clientes.ParamByName("cliente").SetValue(umCliente);
  clientes.Open();

  for (clientes.First(); !clientes.Eof(); clientes.Next()) {
    const long long id = clientes.FieldByName("cli_idpk").AsLargeInt();
    const Json corpo = MontarCorpo(clientes);
    const std::string sufixo = "?empresa_idpk=" + UrlEncode(EmpresaIdpk());
    TResultado r;
    try {
      r = EnviarAutenticado(
          [&](IApi& api) {
            return id < 0 ? api.Post(UrlApi("Cliente/Cliente") + sufixo, corpo)
                          : api.Put(UrlApi("Cliente/Cliente/" + std::to_string(id)) + sufixo, corpo);
          });
    } catch (const std::exception&) {
      r = TResultado{};
    }
    if (r.reautenticacaoFalhou) break;
    if (!r.Respondeu()) continue;
    const int status = r.resposta->StatusCode();
    bool json = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &json);
    if ((!json || !body.is_object()) && !PedeReautenticacao(r.resposta))
      RegistrarRespostaNaoCompreendida(status, r.resposta->GetResponseData(), "PostCliente", NomeUnidade());
    if (so && Response()) {
      Response()->setStatusCode(status);
      Response()->setResponseStr(r.resposta->GetResponseData());
      Response()->setStatusApi(json ? core::PegarJsonTexto(body, "status") : "");
      Response()->setMensagem(json ? core::PegarJsonTexto(body, "mensagem") : "");
    }
    // Read when the status in decimal contains "20"; any other status: the customer stays waiting and the
    // next one follows.
    if (std::to_string(status).find("20") == std::string::npos) continue;
    if (!json || !body.is_object() || !body.contains("status"))
      throw std::runtime_error("Resposta inválida do servidor ao enviar o cliente " + std::to_string(id) + ".");
    // "sucesso" counts only under 2xx: a gateway's 420 or 520 carrying a success-shaped body would mark the
    // customer sent though the server never stored it (a failure reported as success).
    if (core::PegarJsonTexto(body, "status") != "sucesso" || status < 200 || status > 299) {
      const std::string mensagem = core::PegarJsonTexto(body, "mensagem");
      if (mensagem.empty()) continue;
      try {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query q(*ConexaoSinc(), TransacaoSinc());
          Exec(q, "update cliente set erro_sincronizacao = :erro_sincronizacao where cli_idpk = :id",
               {{"erro_sincronizacao", transacoes::Cortar8000(mensagem)}, {"id", id}});
        }, true);
      } catch (const std::exception& e) {
        Registrar(e.what(), "GetCliente");
      }
      continue;
    }
    long long novo = id;
    if (id < 0) {
      novo = core::PegarJsonInt64(body, "registros[0].cli_idpk");
      if (novo <= 0)
        throw std::runtime_error("O servidor aceitou o cliente " + std::to_string(id) + " sem informar o seu código.");
    }
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      if (id < 0) {
        TrocarIdCliente(id, novo);
      } else {
        db::Query q(*ConexaoSinc(), TransacaoSinc());
        Exec(q, "update cliente set sincronizacao = 0 where (cli_idpk = :id)", {{"id", id}});
      }
    });
    resultado = std::to_string(novo);
    if (so && Response()) Response()->setTagString(resultado);
  }
  return resultado;
}

bool TCliente::getClienteDocumento(const std::string& documento) {
  if (Trim(documento).empty()) return false;
  try {
    // After a re-login the question is asked again with the new token: read instead, the refused
    // answer in hand would say "no such customer" and the form would make a second one.
    // The answer is read whatever its HTTP status: a server may say "this document exists" as a conflict.
    TResultado r = EnviarAutenticado([&](IApi& api) {
      return api.Get(UrlApi("Cliente/DocumentoExiste") + PecaEmpresa() + "&documento=" + UrlEncode(documento));
    });
    if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return false;
    bool json = false;
    const Json body = core::ParseJson(r.resposta->GetResponseData(), &json);
    if (!json || !body.is_object() || core::PegarJsonTexto(body, "status") != "sucesso") return false;
    return !core::PegarJsonTexto(body, "idpk").empty() || !core::PegarJsonTexto(body, "pessoa.pes_idpk").empty();
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<Json> TCliente::DocumentoExiste(const std::string& documento) {
  const std::string limpo = core::LimparCpfCnpj(documento);
  if (Trim(limpo).empty()) return std::nullopt;
  try {
    TResultado r = EnviarAutenticado([&](IApi& api) {
      return api.Get(UrlApi("Cliente/DocumentoExiste") + PecaEmpresa() + "&documento=" + UrlEncode(limpo));
    });
    if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return std::nullopt;
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    if (!ok) return std::nullopt;
    return body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool TCliente::Delete(const std::string& ClienteIdpk) {
  long long id = 0;
  if (!core::TryStrToInt64(Trim(ClienteIdpk), id) || id <= 0) return false;
  {
    db::Query q(*ConexaoSinc(), TransacaoSinc());
    q.SetSQL("select count(*) from cliente where (cli_idpk = :id)");
    q.ParamByName("id").SetValue(id);
    q.Open();
    if (q.Fields(0).AsLargeInt() == 0) return false;
  }
  TResultado r;
  try {
    r = EnviarAutenticado([&](IApi& api) {
      return api.Delete(UrlApi("Cliente/Cliente/" + std::to_string(id)) + PecaEmpresa());
    });
  } catch (const std::exception&) {
    return false;
  }
  if (!r.Respondeu() || PedeReautenticacao(r.resposta)) return false;
  if (Response()) {
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    Response()->setStatusCode(r.resposta->StatusCode());
    Response()->setResponseStr(r.resposta->GetResponseData());
    Response()->setStatusApi(ok ? core::PegarJsonTexto(body, "status") : "");
    Response()->setMensagem(ok ? core::PegarJsonTexto(body, "mensagem") : "");
  }
  return r.resposta->StatusCode() == 200;
}

}  // namespace kv::sync
