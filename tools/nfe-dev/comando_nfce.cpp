// nfe-dev nfce SALE_ID --db FILE [--pfx F --senha S] [--csc C --idcsc N] [--ini F] [--schemas DIR]:
// the NFC-e of a stored sale as the module builds it from its rows, signed when a certificate is
// given (the QR code comes with the signature); the writer's alerts go to stderr. The database is
// only read: no key is stored and no file is saved.
#include "comando_nfce.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "core/db/engine.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/nfce/nfce_documento.h"

namespace nfedev {

namespace {

std::string Texto(kv::db::Query& q, const char* c) {
  kv::db::Field* f = q.FindField(c);
  return f ? f->AsString() : std::string();
}

// The company as the open-company load reads it.
kv::core::TDadosEmpresa Empresa(kv::core::TDM& dm, long long id) {
  kv::db::Query q(dm.conexaoLeitura);
  q.SetSQL(
      "select emp.*, cid.cid_cidade, cid.cid_uf, cid.cid_ibge from empresa emp "
      "left outer join cidade cid on cid.cid_idpk = emp.emp_cidade_idpk where emp.emp_idpk = :id");
  q.ParamByName("id").SetValue(kv::db::Value(id));
  q.Open();
  if (q.IsEmpty()) throw std::runtime_error("empresa " + std::to_string(id) + " não encontrada");
  kv::core::TDadosEmpresa d;
  d.Idpk = std::to_string(id);
  d.RazaoSocial = Texto(q, "emp_nome_razaosocial");
  d.Fantasia = Texto(q, "emp_nome_fantasia");
  d.Endereco = Texto(q, "emp_logradouro");
  d.Numero = Texto(q, "emp_logradouro_numero");
  d.Bairro = Texto(q, "emp_bairro");
  d.Cidade = Texto(q, "cid_cidade");
  d.Uf = Texto(q, "cid_uf");
  d.Complemento = Texto(q, "emp_complemento");
  d.Cep = Texto(q, "emp_cep");
  d.Ibge = Texto(q, "cid_ibge");
  d.Telefone = Texto(q, "emp_telefone_principal");
  d.Cnpj = Texto(q, "emp_cnpj_cpf");
  d.Ie = Texto(q, "emp_ie_rg");
  d.Crt = Texto(q, "emp_crt_idpk");
  d.AmbienteFiscal = Texto(q, "emp_fiscal_ambiente") == "1" ? 1 : 2;
  return d;
}

}  // namespace

int Nfce(int argc, char** argv) {
  std::map<std::string, std::string> o;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) == 0 && i + 1 < argc) o[a] = argv[++i];
  }
  if (!o.count("--db")) throw std::runtime_error("informe --db ARQUIVO");
  const std::string venda = argv[2];

  // The engine keeps its lock files in a folder of this run.
  const std::string pasta = (std::filesystem::temp_directory_path() / ("nfe-dev-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(pasta);
  // Removed when the run ends, after the connections below have closed.
  struct TPastaDaExecucao {
    std::string caminho;
    ~TPastaDaExecucao() {
      std::error_code ec;
      std::filesystem::remove_all(caminho, ec);
    }
  } pastaDaExecucao{pasta};
  kv::db::PrepareEngine(pasta);
  kv::core::TDM dm;
  dm.SetDataFolder(pasta);
  kv::db::ConnectionParams p;
  p.database = std::filesystem::absolute(o["--db"]).string();
  p.password = "quobinark";
  p.readOnly = true;
  dm.conexaoEscrita.Params() = p;
  dm.conexaoEscrita.Connect();
  dm.conexaoLeitura.Params() = p;
  dm.conexaoLeitura.Connect();

  kv::db::Query q(dm.conexaoLeitura);
  q.SetSQL(
      "select nof_idpk, nof_empresa_idpk from nfce where nof_origem_id = :venda "
      "order by nof_numero desc, nof_idpk");
  q.ParamByName("venda").SetValue(kv::db::Value(venda));
  q.Open();
  if (q.IsEmpty()) throw std::runtime_error("a venda " + venda + " não tem NFC-e");
  const std::string nfceId = q.FieldByName("nof_idpk").AsString();
  const long long empresaId = q.FieldByName("nof_empresa_idpk").AsLargeInt();
  const kv::core::TDadosEmpresa empresa = Empresa(dm, empresaId);

  kv::db::Query e(dm.conexaoLeitura);
  e.SetSQL("select emp_certificado_csc, emp_certificado_csc_id from empresa where emp_idpk = :id");
  e.ParamByName("id").SetValue(kv::db::Value(empresaId));
  e.Open();

  kv::fiscal::TKrvNFe nfe;
  auto& cfg = nfe.Configuracoes();
  cfg.Geral().SetSSLLib(kv::fiscal::libOpenSSL);
  cfg.Geral().SetModeloDF(kv::fiscal::moNFCe);
  cfg.Geral().SetFormatoAlerta("TAG: %TAGNIVEL% CAMPO: %DESCRICAO% - %MSG%.");
  cfg.WebServices().SetUF(empresa.Uf.empty() ? "RS" : empresa.Uf);
  cfg.WebServices().Ambiente = empresa.AmbienteFiscal == 1 ? kv::fiscal::taProducao : kv::fiscal::taHomologacao;
  cfg.Geral().SetCSC(o.count("--csc") ? o["--csc"] : Texto(e, "emp_certificado_csc"));
  const std::string idCsc = o.count("--idcsc") ? o["--idcsc"] : Texto(e, "emp_certificado_csc_id");
  cfg.Geral().SetIdCSC(idCsc.empty() ? "1" : idCsc);
  cfg.Arquivos().Salvar = false;
  if (o.count("--ini")) cfg.Arquivos().SetIniServicos(o["--ini"]);
  if (o.count("--schemas")) cfg.Arquivos().SetPathSchemas(o["--schemas"]);
  const bool assinar = o.count("--pfx") > 0;
  if (assinar) {
    cfg.Certificados().SetArquivoPFX(o["--pfx"]);
    cfg.Certificados().SetSenha(o["--senha"]);
  }

  kv::nfce::TDocumentoNfce doc(dm, nfe, empresa, kv::nfce::TConfigDocumentoNfce{});
  doc.Assinar = assinar;
  doc.Gravar = false;
  doc.GerarXmlNfce(nfceId);
  auto& nota = nfe.NotasFiscais()[0];
  std::cout << nota.XMLOriginal() << "\n";
  if (!nota.Alertas.empty()) std::cerr << nota.Alertas << "\n";
  dm.conexaoLeitura.Disconnect();
  dm.conexaoEscrita.Disconnect();
  std::error_code ec;
  std::filesystem::remove_all(pasta, ec);
  return 0;
}

}  // namespace nfedev
