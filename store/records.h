#pragma once
// The seven record types of the data files: byte-packed, little-endian, 16-bit int,
// 32-bit IEEE float, and char[n] members holding a NUL-terminated text of at most n-1.
#include <cstdint>

namespace qv {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the data files are little-endian");
static_assert(sizeof(float) == 4, "records hold 32-bit floats");

#pragma pack(push, 1)

struct cat_code {
    char cat[3];
    char cat_desc[20];
};
static_assert(sizeof(cat_code) == 23);

struct purchase {
    int16_t omon;
    int16_t oday;
    int16_t oyear;
    float pnum;
    int16_t smon;
    int16_t sday;
    int16_t syear;
    char originate[16];
};
static_assert(sizeof(purchase) == 32);

struct inventory {
    char supplier[26];
    int16_t priority;
    char vend_code[16];
    char category[3];
    char description[35];
    char unit_measure[6];
    float price;
    int16_t rop;
    int16_t roq;
};
static_assert(sizeof(inventory) == 96);

struct vendor {
    char name[26];
    char street[30];
    char city[20];
    char state[3];
    char zip[11];
    char phone[13];
    char fax[13];
};
static_assert(sizeof(struct vendor) == 116);

struct ship_to {
    char sname[26];
    char sstreet[30];
    char scity[20];
    char sstate[3];
    char szip[11];
    char special[71];
};
static_assert(sizeof(ship_to) == 161);

struct ordered {
    char c_code[3];
    int16_t quant;
    char v_code[16];
};
static_assert(sizeof(ordered) == 21);

struct line {
    char vend_c[16];
    char i_des[35];
    char u_m[6];
    int16_t q;
    float pr;
    float t_l;
};
static_assert(sizeof(line) == 67);

#pragma pack(pop)

// Makes every char[n] member of a record read from a file end within its n bytes.
void terminate_texts(cat_code& r);
void terminate_texts(purchase& r);
void terminate_texts(inventory& r);
void terminate_texts(struct vendor& r);
void terminate_texts(ship_to& r);
void terminate_texts(ordered& r);
void terminate_texts(line& r);

}  // namespace qv
