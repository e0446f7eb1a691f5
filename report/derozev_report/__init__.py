"""The report tool derozev-report as modules; derozev_report.cli.main(argv) is
the command, report/derozev-report its launcher."""
