# The criteria and F tests of the verdict cases in compare_test.cpp, worked
# out apart from the program: AICc = n ln(SSR/n) + 2k + 2k(k+1)/(n-k-1)
# (k the model's parameters, no variance term), the extra-sum-of-squares F
# and its upper tail from R's pf. Run: Rscript tests/batch/verdict_reference.R
aicc <- function(ssr, n, k) if (n - k <= 1) .Machine$double.xmax else n * log(ssr / n) + 2 * k + 2 * k * (k + 1) / (n - k - 1)
ftest <- function(ssr_s, ssr_l, n, ks, kl) {
  f <- ((ssr_s - ssr_l) / (kl - ks)) / (ssr_l / (n - kl))
  c(f = f, p = pf(f, kl - ks, n - kl, lower.tail = FALSE))
}
show <- function(name, n, ssr, k) {
  cat(sprintf("%s (n = %d)\n", name, n))
  for (m in names(ssr)) cat(sprintf("  model %s: SSR %.17g  AICc %.17g\n", m, ssr[[m]], aicc(ssr[[m]], n, k[[m]])))
}
k6 <- list("3" = 3, "4" = 3, "5" = 3, "6" = 4)
inhib <- function(name, s3, s4, s5, s6) {
  ssr <- list("3" = s3, "4" = s4, "5" = s5, "6" = s6)
  show(name, 20, ssr, k6)
  for (m in c("3", "4", "5")) {
    t <- ftest(ssr[[m]], s6, 20, 3, 4)
    cat(sprintf("  %s against 6: F %.17g  p %.17g\n", m, t[["f"]], t[["p"]]))
  }
}
inhib("three tied", 10, 10.5, 11, 9.8)
inhib("parsimony keeps 4", 30, 10, 30, 8.8)
inhib("the test rejects 4", 30, 10, 30, 7.76)
inhib("3 rejected, 4 kept", 10.5, 10, 30, 8.148)
inhib("negative F of an exact pair", 30, 10, 30, 10.2)
inhib("negative F of a limit", 30, 30, 10, 10.2)
inhib("exactly 2 apart", 10, 10 * exp(0.1), 10 * exp(0.25), 30)
inhib("just under 2 apart", 10, 10 * exp(0.09995), 10 * exp(0.25), 30)
# Michaelis-Menten against Hill with five rows: p = 0.020.
f <- qf(0.02, 1, 2, lower.tail = FALSE)
s1 <- 1 + f / 2
show("five rows, p = 0.020", 5, list("1" = s1, "2" = 1), list("1" = 2, "2" = 3))
t <- ftest(s1, 1, 5, 2, 3)
cat(sprintf("  1 against 2: F %.17g  p %.17g\n", t[["f"]], t[["p"]]))
show("four rows, Hill at the sentinel", 4, list("1" = 2, "2" = 1), list("1" = 2, "2" = 3))
# The shipped noncompetitive example: F of 4 against 6 as the table prints it.
cat(sprintf("noncompetitive example: 4 against 6 p %.6g\n", pf(2.871, 1, 31, lower.tail = FALSE)))
