// The model protocols' parsers, one table of answers as each scale frames them: the weight, the
// status codes, the framings and the edge cases of each model; then the model factory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scales/krv_bal.h"
#include "scales/krv_bal_modelos.h"

using namespace kv::scales;

namespace {

// Control characters as strings, so that + joins text; adding a char to a literal would move a
// pointer instead. They stand above kCasos because objects in one source file are initialized in
// order, and the table is built from them.
const std::string STXs(1, STX), ETXs(1, ETX), CRs(1, CR), LFs(1, LF), SOHs(1, SOH), TABs(1, TAB);

// One answer and what its parser must make of it. The expected value is either a weight, with zero
// or more for a reading, or a negative status code: in many of the protocols below the letters I,
// N and S in the weight field give -1, -2 and -10.
struct Caso {
  int modelo;
  const char* nome;
  // The raw bytes as they come from the line, framing included; several cases leave out or
  // displace a control character on purpose.
  std::string resposta;
  double esperado;
  // Both at zero means that the test leaves the component's positions alone. Otherwise posIni is
  // the first character, counted from 1, and posFim acts as a length: 3 and 5 on "xx01234yy" take
  // "01234", which gives 1.234.
  int posIni = 0, posFim = 0;
};

// The count is converted to an unsigned size, so it must not be negative: a negative one would ask
// for an enormous string.
std::string Rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// Toledo framings built by position (the last STX is position a = 1).
std::string ToledoA(char nono) { return STXs + "X" + "  1234" + nono + Rep('.', 12) + CRs; }
// The weight takes positions 7 to 12: one STX, two digits and three dots come before it. The 48
// dots and the ETX bring the frame to 61 characters, which sets it apart from the shorter Toledo
// framings.
std::string ToledoEth() { return STXs + "02" + "..." + "001234" + Rep('.', 48) + ETXs; }
// Here the weight starts at position 5, after the STX and three letters, and the frame has 17
// characters with the closing CR.
std::string ToledoP03() { return STXs + "ABC" + "001234" + Rep('.', 6) + CRs; }
// Builds the answer with a first line to be skipped and a second one of exactly tamanho
// characters, the status letter at position 3. The fixed part takes 11, so tamanho must be at
// least that. The length decides the decimals: the same 0001234 gives 12.34 at 17 characters and
// 1.234 at 16, while 15 is refused with -9.
std::string Linha2090(char st, int tamanho) {
  std::string l = STXs + "0" + st + "0" + "0001234";
  return "T2090\r\n" + l + Rep('0', tamanho - static_cast<int>(l.size())) + "\r\n";
}
// Without the line end this is 19 characters: 2 of status, 4 of ",GS,", the sign at position 7, 8
// of number and 4 of blanks and unit. Dropping one blank makes it an 18-character text, which
// models 28 and 38 must not accept as a frame.
std::string Fm(const std::string& st, char sinal) { return st + ",GS," + sinal + "0001.235  kg\r\n"; }

// Runs one answer per test, with no port involved: the bytes go straight to the interpretation of
// the chosen model.
class Parser : public ::testing::TestWithParam<Caso> {};

TEST_P(Parser, AnswerGivesWeightOrCode) {
  const Caso& c = GetParam();
  // A new component for each case matters, because a parser may remember things between answers: a
  // Toledo reading with two decimals changes how the later ones are read.
  TKrvBAL bal;
  bal.SetModeloValor(c.modelo);
  // Skipped when both are zero, so that models tested without positions see what the component
  // carries by default. Model 16 without positions gives 0 even though its answer holds digits.
  if (c.posIni || c.posFim) {
    bal.SetPosIni(c.posIni);
    bal.SetPosFim(c.posFim);
  }
  // Weights and codes go through the same comparison; the tolerance just absorbs binary rounding
  // and is far below the last decimal of a weight.
  EXPECT_NEAR(bal.InterpretarRepostaPeso(c.resposta), c.esperado, 1e-9) << c.nome;
}

// Grouped by model number, each row giving model, name, answer, expected value and, for the
// generic parser, the positions. Look at the framing before changing a row: AFTS sends "=532,100",
// read backwards as 001,235; Siciliano subtracts the tare, so 1,500 and 00,265 give 1.235;
// LucasTec returns the gross weight when the net one is negative or unreadable. Unreadable answers
// do not share one result: depending on the model they give 0 or -9.
const Caso kCasos[] = {
    // Generic (16): the weight field by PosIni/PosFim.
    {16, "generico_sem_posicoes", "xx01234yy", 0},
    {16, "generico_gramas", "xx01234yy", 1.234, 3, 5},
    {16, "generico_ponto", "xx1.5yy", 1.5, 3, 3},
    {16, "generico_virgula", "xx1,5yy", 1.5, 3, 3},
    {16, "generico_I", "xxI", -1, 3, 1},
    {16, "generico_N", "xxN", -2, 3, 1},
    {16, "generico_S", "xxS", -10, 3, 1},
    {16, "generico_letra", "xxX", 0, 3, 1},
    {16, "generico_alem_do_fim", "xx", -9, 5, 3},
    {16, "generico_negativo", "xx-1,5", -2, 3, 4},
    {16, "generico_vazio", "", 0, 3, 4},
    // Filizola (1)
    {1, "filizola_vazio", "", 0},
    {1, "filizola_peso", STXs + "01234" + ETXs, 1.234},
    {1, "filizola_sem_etx_ate_cr", STXs + "01234" + CRs + "lixo", 1.234},
    {1, "filizola_longo", STXs + "01234567890" + ETXs, 12.345},
    {1, "filizola_I", STXs + "IIIII" + ETXs, -1},
    {1, "filizola_S", STXs + "SSSSS" + ETXs, -10},
    // Toledo (2): five framings
    {2, "toledo_A", ToledoA('0'), 1.234},
    {2, "toledo_A_duas_decimais", ToledoA('8'), 12.34},
    {2, "toledo_B", STXs + "01234" + ETXs, 1.234},
    {2, "toledo_B_III", STXs + "+III,III" + ETXs, -1},
    {2, "toledo_B_menos_III", STXs + "-III,III" + ETXs, -2},
    {2, "toledo_B_SSS", STXs + "+SSS,SSS" + ETXs, -10},
    {2, "toledo_B_negativo_nao_vira_peso", STXs + "-000,500" + ETXs, -2},
    {2, "toledo_B_C", STXs + "CCCCC" + ETXs, -11},
    {2, "toledo_B_E", STXs + "EEEEE" + ETXs, -12},
    {2, "toledo_C", STXs + "1,234kg" + CRs, 1.234},
    {2, "toledo_C_sem_cr", STXs + "1,234", 1.234},
    {2, "toledo_P03", ToledoP03(), 1.234},
    {2, "toledo_Eth", ToledoEth(), 1.234},
    {2, "toledo_vazio", "", 0},
    // Toledo 2090 (3): the second line
    {3, "t2090_17_x", Linha2090('x', 17), 12.34},
    {3, "t2090_16_x", Linha2090('x', 16), 1.234},
    {3, "t2090_r_negativo", Linha2090('r', 17), -2},
    {3, "t2090_s", Linha2090('s', 17), -10},
    {3, "t2090_sem_segunda_linha", STXs + "0x00001234", -9},
    {3, "t2090_tamanho_errado", Linha2090('x', 15), -9},
    // Toledo 2180 (4), Ti420 (29): one answer
    {4, "t2180_peso", "P`01,235\r", 1.235},
    {4, "t2180_sem_crase", "P01,235\r", 0},
    {29, "ti420_peso", "`01,235\r", 1.235},
    {29, "ti420_ilegivel", "`ab,cde\r", 0},
    // Urano (5), Urano UDC (35)
    {5, "urano_peso", "E PESO: 01,235 kg\r", 1.235},
    {5, "urano_instavel", "  PESO: 01,235 kg\r", -1},
    {5, "urano_negativo", "E PESO:-01,235 kg\r", -2},
    {5, "urano_sem_peso", "01,235 kg\r", 0},
    {35, "uranoudc_peso", "E PESO: 01,235 kg\r", 1.235},
    // LucasTec (6)
    {6, "lucastec_peso", STXs + "PESO 1,235 kg L TARA 0,000 kg T BRUTO 1,235 kg B \r", 1.235},
    {6, "lucastec_tara_maior", STXs + "PESO 0,000 kg L TARA 0,500 kg T BRUTO 0,300 kg B \r", -2},
    {6, "lucastec_sem_B", STXs + "PESO 1,235 kg L\r", 0},
    {6, "lucastec_liquido_negativo_da_o_bruto", STXs + "PESO -0,200 kg L TARA 0,000 kg T BRUTO 1,235 kg B \r", 1.235},
    {6, "lucastec_letra_nao_e_codigo", STXs + "PESO IIIII kg L TARA 0,000 kg T BRUTO 1,235 kg B \r", 1.235},
    {6, "lucastec_bruto_negativo", STXs + "PESO 0,000 kg L TARA 0,000 kg T BRUTO -1,235 kg B \r", -2},
    // Magna (7)
    {7, "magna_peso", TABs + " 1,235kg\r", 1.235},
    {7, "magna_N", TABs + " N   kg\r", -2},
    {7, "magna_negativo", TABs + " -1,235kg\r", -2},
    // Digitron (8)
    {8, "digitron_vazio", "", -9},
    {8, "digitron_peso", STXs + "00124" + ETXs, 1.24},
    {8, "digitron_I", STXs + "IIIII" + ETXs, -1},
    {8, "digitron_outra_letra", STXs + "EEEEE" + ETXs, -9},
    // Magellan (9)
    {9, "magellan_curto", STXs + "01235" + ETXs, 1.235},
    {9, "magellan_longo", "AB001234" + std::string("0") + Rep('.', 12), 1.234},
    {9, "magellan_longo_duas_decimais", "AB001234" + std::string("8") + Rep('.', 12), 12.34},
    {9, "magellan_virgula", STXs + "1,235" + ETXs, 1.235},
    {9, "magellan_ponto", STXs + "1.235" + ETXs, 1.235},
    {9, "magellan_N", STXs + "NNNNN" + ETXs, -2},
    // Urano POP (10)
    {10, "uranopop_peso", "PESO L: 1,235 kg\r", 1.235},
    {10, "uranopop_tara", "TARA: 0,500 kg\r", 0},
    {10, "uranopop_kg", " 01,235 kg\r", 1.235},
    {10, "uranopop_I", "PESO L: IIIII kg\r", -1},
    // Lider (11)
    {11, "lider_peso", SOHs + " 1,235E" + STXs, 1.235},
    {11, "lider_instavel", SOHs + " 1,235I" + STXs, -1},
    {11, "lider_ultimo_quadro", SOHs + " 2,000E" + STXs + SOHs + " 1,235E" + STXs, 1.235},
    {11, "lider_meio_quadro", "235E" + STXs, 0},
    {11, "lider_negativo", SOHs + "-1,235E" + STXs, -2},
    // Rinnert (12), Muller (13)
    {12, "rinnert_peso", "+01,235" + ETXs, 1.235},
    {12, "rinnert_I", "+IIIIII" + ETXs, -1},
    {12, "rinnert_sem_mais", "01,235" + ETXs, 0},
    {13, "muller_peso", "+01,235" + ETXs, 1.235},
    {13, "muller_S", "+SSSSSS" + ETXs, -10},
    {13, "muller_letra_sem_etx", "+SSSSSSS", 0},
    // Saturno (14)
    {14, "saturno_peso", "01,235E\r\n", 1.235},
    {14, "saturno_digitos_altos", "\xB0\xB1,\xB2\xB3\xB5" "E\r\n", 1.235},
    {14, "saturno_ponto_nao_e_numero", "1.235E\r\n", 0},
    {14, "saturno_N", "NE\r\n", -2},
    // AFTS (15): sent backwards
    {15, "afts_peso", "=532,100\r", 1.235},
    {15, "afts_S", "=SSSSSSS\r", -10},
    // Libratek (17): its own positions 7 and 9 stay with the component's 0 and 0
    {17, "libratek_peso", "ST,GS,+0001.235kg\r", 1.235},
    {17, "libratek_US", "US,GS,+0001.235kg\r", -1},
    {17, "libratek_OL_menos", "OL,GS,-0001.235kg\r", -2},
    {17, "libratek_OL", "OL,GS,+9999.999kg\r", -10},
    {17, "libratek_sinal_menos", "ST,GS,-0001.235kg\r", -2},
    {17, "libratek_outro", "XX,GS,+0001.235kg\r", 0},
    // Micheletti (18)
    {18, "micheletti_peso", STXs + "PB 01,235\r", 1.235},
    {18, "micheletti_vazio", "", 0},
    // Alfa (19)
    {19, "alfa_peso", "P+  000124\r", 1.24},
    {19, "alfa_N", "N+  ------\r", -2},
    {19, "alfa_sinal_menos", "P+  -00124\r", -2},
    // Toledo 9091 8530 8540 (20): grams
    {20, "t9091_gramas", STXs + "PB 001250", 1.25},
    {20, "t9091_sem_branco", STXs + "PB001250", 1.25},
    {20, "t9091_sem_stx", "xPB 001250", -9},
    // Weightech WT1000 (21), WT3000_ABS (23)
    {21, "wt1000_peso", LFs + "0" + Rep(' ', 17) + "001,235\r", 1.235},
    {21, "wt1000_24", LFs + "0" + Rep(' ', 16) + "001,235", 0},
    {21, "wt1000_instavel", LFs + "1" + Rep(' ', 17) + "001,235\r", -1},
    {23, "wt3000abs_peso", LFs + "0GS,+00001,235kg", 1.235},
    {23, "wt3000abs_instavel", LFs + "1GS,+00001,235kg", -1},
    // Marel (22)
    {22, "marel_peso", STXs + "MAREL CG62 XL    1.235\r", 1.235},
    {22, "marel_letra", STXs + "MAREL CG62 XL        E\r", -9},
    {22, "marel_vazio", "", -9},
    // Toledo 2090N (24)
    {24, "t2090n_peso", STXs + "0w0001235000000" + ETXs, 1.235},
    {24, "t2090n_r_tara_zero", STXs + "0r0001235000000" + ETXs, -2},
    {24, "t2090n_s_com_tara", STXs + "0s0001235000,10" + ETXs, 0},
    {24, "t2090n_s_sem_tara", STXs + "0s0001235000000" + ETXs, -10},
    {24, "t2090n_tara_ausente", STXs + "0w0001235" + ETXs, 0},  // a cut answer: unreadable tare
    // Toledo BCS21 (25)
    {25, "bcs21_peso", STXs + "S+001,250" + CRs, 1.25},
    {25, "bcs21_D", STXs + "D+001,250" + CRs, -1},
    {25, "bcs21_sem_cr", STXs + "S+001,250", 1.25},
    {25, "bcs21_S_menos", STXs + "S-001,250" + CRs, -2},
    // Precision (26): status letter after the STX
    {26, "precision_peso", STXs + "G001235" + CRs, 1.235},
    {26, "precision_G_sem_stx", "G001235" + CRs, 0},
    {26, "precision_F_sem_stx", "f001235" + CRs, 0},
    {26, "precision_instavel", STXs + "A001235" + CRs, -1},
    {26, "precision_negativo", STXs + "H001235" + CRs, -2},
    {26, "precision_primeiro_quadro", "235" + CRs + STXs + "G001235" + CRs + STXs + "G002000" + CRs, 1.235},
    // Digitron UL (27)
    {27, "digitronul_peso", "D0000124\r", 1.24},
    {27, "digitronul_letra", "DXXXXXXX\r", -9},
    {27, "digitronul_vazio", "", -9},
    // Libratek WT3000IR (28), Weightech WT3000IR ABS (38): 19-character frames
    {28, "wt3000ir_peso", Fm("ST", '+'), 1.235},
    {28, "wt3000ir_OL_menos", Fm("OL", '-'), -2},
    {28, "wt3000ir_OL_menos_deslocado", " " + Fm("OL", '-'), -10},  // the sign read where the answer has it
    {28, "wt3000ir_OL", Fm("OL", '+'), -10},
    {28, "wt3000ir_US", Fm("US", '+'), -1},
    {28, "wt3000ir_outro", Fm("XX", '+'), -9},
    {28, "wt3000ir_sinal_menos", Fm("ST", '-'), -2},
    {38, "wt3000irabs_peso", Fm("ST", '+'), 1.235},
    {38, "wt3000irabs_18", "ST,GS,+0001.235 kg", -9},
    {38, "wt3000irabs_US", Fm("US", '+'), -1},
    {38, "wt3000irabs_lf", "lixo anterior\n" + Fm("ST", '+'), 1.235},
    // Weightech WT27R ETH (30)
    {30, "wt27r_g", "ST,g ,GS+001250\r", 1.25},
    {30, "wt27r_kg", "ST,kg,GS+001250\r", 1250},
    {30, "wt27r_sobrecarga", "ST,g ,GS+999999\r", -10},
    {30, "wt27r_I", "IT,g ,GS+001250\r", -1},
    {30, "wt27r_menos", "ST,g ,GS-001250\r", -2},
    {30, "wt27r_curto", "ST,g ,GS+0012\r", 0},
    {30, "wt27r_menos_no_campo", "ST,g ,GS+-00002\r", -2},
    // Capital (31)
    {31, "capital_peso", "E01,250X\r", 1.25},
    // Marte (32): the generic parser
    {32, "marte_peso", STXs + "01235" + ETXs, 1.235, 2, 5},
    // Lenke LK2500 (33)
    {33, "lenke_peso", STXs + "0001235ST\r", 1.235},
    {33, "lenke_MP", STXs + "0001235MP\r", -1},
    {33, "lenke_MN", STXs + "0001235MN\r", -2},
    // Weigh TRU-Test (34): the text without brackets
    {34, "weightru_ponto", "1.235", 1.235},
    {34, "weightru_virgula", "1,235", 1.235},
    {34, "weightru_letras", "abc", 0},
    // Siciliano (36)
    {36, "siciliano_ip09", STXs + "000 01,235   " + ETXs, 1.235},
    {36, "siciliano_ip09_menos", STXs + "000-01,235   " + ETXs, -2},
    {36, "siciliano_ip10", STXs + "00001,500xxxxx00,265" + ETXs, 1.235},
    {36, "siciliano_ip10_tara_maior", STXs + "00000,200xxxxx00,265" + ETXs, -2},
    {36, "siciliano_ip10_ilegivel", STXs + "000abcdefxxxxx00,265" + ETXs, -9},
    // Trentin (37)
    {37, "trentin_condec", STXs + " 0001235\r", 1.235},
    {37, "trentin_M", STXs + " MMMMMMM\r", -11},
    {37, "trentin_O", STXs + " OOOOOOO\r", -10},
    {37, "trentin_sinal_menos", STXs + "-0001235\r", -2},
    {37, "trentin_sem_stx", "xxx001235\r", 1.235},
    {37, "trentin_cr_cedo", "12\r", 0},
    // Ramuza (39)
    {39, "ramuza_sof5a", STXs + "01235" + ETXs, 1.235},
    {39, "ramuza_sof06", STXs + "01235kg\r", 1.235},
    {39, "ramuza_menos", STXs + "-01235" + ETXs, -2},
    {39, "ramuza_C", STXs + "CCCCC" + ETXs, -11},
    {39, "ramuza_E", STXs + "EEEEE" + ETXs, -12},
    {39, "ramuza_III", STXs + "+III,III" + ETXs, -1},
};

// The test name comes from the case's name, so names must be unique over the whole table and hold
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Modelos, Parser, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

// The order of the two readings is the point. The '8' at position 9 of the first answer selects
// two decimals, and the second framing has no such mark: its 01234, which is 1.234 on a new
// component, is read here as 12.34 because the object kept the setting.
TEST(ProtocoloToledo, TwoDecimalsStayForLaterReadings) {
  TKrvBAL bal;
  bal.SetModelo(TKrvBALModelo::balToledo);
  EXPECT_NEAR(bal.InterpretarRepostaPeso(ToledoA('8')), 12.34, 1e-9);
  EXPECT_NEAR(bal.InterpretarRepostaPeso(STXs + "01234" + ETXs), 12.34, 1e-9);
}

// The function reports twice: the result says whether the text was a frame, and p receives a
// weight or a code in both cases. An 18-character text gives false and -9; a 19-character one
// gives true even when its content is the unstable status -1.
TEST(ProtocoloFormato19, EighteenCharactersAreNoFrame) {
  // Starts at 0 so that the -9 below shows that the refusal writes to p instead of leaving it
  // untouched.
  double p = 0;
  EXPECT_FALSE(TFormatoFm1Fm2Fm9Util::InterpretarResposta("ST,GS,+0001.235 kg", p));
  EXPECT_EQ(p, -9);
  // Lower-case status letters must be recognised like capitals, and the frame is accepted without
  // a line end.
  EXPECT_TRUE(TFormatoFm1Fm2Fm9Util::InterpretarResposta("us,nt,+0001.235  kg", p));
  EXPECT_EQ(p, -1);
}

TEST(ModelFactory, ClassesNamesAndTheCarriedSettings) {
  TKrvBAL bal;
  // Before a model is chosen the component already answers with the generic protocol.
  EXPECT_EQ(bal.ModeloStr(), "Generica");
  // Indexed by model number, so the order is part of the check and the array needs an entry for
  // each number up to kUltimoModelo; a new model must be added here too, or the loop reads past
  // the end. Names are not unique: Urano stands at 5 and 10, Generica at 0 and 16.
  const char* nomes[] = {"Generica", "Filizola", "Toledo", "Toledo 2090", "Toledo 2180", "Urano", "LucasTec", "Magna",
                         "Digitron", "Magellan", "Urano", "Lider", "Rinnert", "Muller", "Saturno", "AFTS", "Generica",
                         "Libratek", "Micheletti", "Alfa", "Toledo 9091 8530 8540", "Weightech WT1000", "Marel",
                         "Weightech WT3000_ABS", "Toledo 2090N", "Toledo BCS21", "Precision", "Digitron_UL",
                         "Libratek WT3000IR", "Toledo Ti420", "WeightechWT27R_ETH", "Capital", "Marte", "Lenke LK2500",
                         "Weigh TRU-Test", "UranoUDC", "Siciliano", "Trentin", "Weightech WT3000IR_ABS", "Ramuza"};
  for (int v = 0; v <= kUltimoModelo; ++v) {
    bal.SetModeloValor(v);
    EXPECT_EQ(bal.ModeloStr(), nomes[v]) << v;
  }
  bal.SetModeloValor(200);  // beyond the list: the generic protocol
  EXPECT_EQ(bal.ModeloStr(), "Generica");
  // The number is kept as given even though the generic protocol takes over, so an unknown stored
  // value is not silently replaced.
  EXPECT_EQ(bal.ModeloValor(), 200);

  // Positions and log survive a change of model; the same model keeps its object.
  bal.SetPosIni(5);
  bal.SetPosFim(6);
  bal.SetArqLOG("/tmp/x.log");
  bal.SetModelo(TKrvBALModelo::balToledo);
  // The address is compared after setting the same model again and before the change to Libratek;
  // past that change it should not be relied on.
  TKrvBALClass* antes = &bal.BAL();
  bal.SetModelo(TKrvBALModelo::balToledo);
  EXPECT_EQ(&bal.BAL(), antes);
  bal.SetModelo(TKrvBALModelo::balLibratek);
  // The values set under the generic protocol have passed through two changes of model, Toledo and
  // then Libratek, and must come out as 5 and 6 rather than as positions chosen by the new
  // protocol.
  EXPECT_EQ(bal.PosIni(), 5);
  EXPECT_EQ(bal.PosFim(), 6);
  EXPECT_EQ(bal.ArqLOG(), "/tmp/x.log");

  // In the list of names position 0 reads "Nenhum", although model number 0 answers as "Generica"
  // in the component: for the operator the first entry means that there is no scale.
  EXPECT_EQ(NomesModelosCheckout().front(), "Nenhum");
  EXPECT_EQ(NomesModelosCheckout().back(), "Ramuza");
  EXPECT_EQ(NomesModelosCheckout().size(), 40u);
}

TEST(ModelFactory, WrongOwnerAndPriceOnAModelWithout) {
  try {
    // A protocol object needs its owning component, so construction without one must raise. FAIL
    // is reached only when it did not, and it returns from the test without passing through the
    // catch.
    TKrvBALClass c(nullptr);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Essa Classe deve ser instanciada por TKrvBAL");
  }
  TKrvBAL bal;
  bal.SetModelo(TKrvBALModelo::balGenerica);
  try {
    // Sending a price is an optional ability: the base behaviour raises, and the message carries
    // the model's name so that the operator can tell which scale lacks it.
    bal.BAL().EnviarPrecoKg(10, 100);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Modelo Generica não possui essa funcionalidade");
  }
}

TEST(NumberReading, BothMarksAndNoProcessSetting) {
  double v = 0;
  // Point and comma are both taken as the decimal mark whatever the locale of the process, and
  // blanks around the number are ignored.
  EXPECT_TRUE(LerDecimal("1.5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_TRUE(LerDecimal(" 1,5 ", v));
  EXPECT_EQ(v, 1.5);
  // The whole text must be one plain number. A second mark, an empty text, a lone sign and an
  // exponent are refused, the last although the standard conversions would read "1e5" as 100000.
  // The result is what tells failure; v is not checked after it.
  EXPECT_FALSE(LerDecimal("1,2,3", v));
  EXPECT_FALSE(LerDecimal("", v));
  EXPECT_FALSE(LerDecimal("-", v));
  EXPECT_FALSE(LerDecimal("1e5", v));
  // A negative reading succeeds but becomes the code -2, not -0.123: below zero the value range
  // belongs to the status codes, so a negative weight could be taken for one of them.
  EXPECT_TRUE(LerPesoInteiroOuDecimal("-00123", 1000, v));
  EXPECT_EQ(v, -2);
}

}  // namespace
