/*
 * Takes the three leading numbers of /proc/loadavg; a missing file reads as empty text, fails the
 * parse and leaves m_Read false.
 */
#include "driver/observe/MachineLoad.h"

#include <cstdio>
#include <fstream>
#include <sstream>

bool ParseLoadAverage(const std::string& text, LoadAverage* load) {
  *load = LoadAverage();
  if (sscanf(text.c_str(), "%lf %lf %lf", &load->m_One, &load->m_Five, &load->m_Fifteen) != 3)
    return false;
  load->m_Read = true;
  return true;
}

LoadAverage ReadLoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::stringstream text;
  text << in.rdbuf();
  LoadAverage load;
  ParseLoadAverage(text.str(), &load);
  return load;
}
