# Reference values for the weighted comparison of a table's groups in
# general_fit_test.cpp: the two plates of mm_plates.csv weighted by 1/v^2,
# Km (Hill's K) shared, Vmax and Hill's n local. Run: Rscript table_compare_reference.R
aicc <- function(ssr, n, k) n * log(ssr / n) + 2 * k + (k + 1) * (2 * k) / (n - k - 1)
ctl <- nls.control(tol = 1e-7, maxiter = 200, minFactor = 1e-10)
p <- read.csv("mm_plates.csv")
names(p) <- c("plate", "s", "v")
p$g <- as.integer(factor(p$plate))
w <- 1 / p$v^2
mm <- nls(v ~ V[g] * s / (s + Km), p, start = list(Km = 2, V = c(10, 14)), weights = w, control = ctl)
hill <- nls(v ~ V[g] * s^n[g] / (s^n[g] + K^n[g]), p, start = list(K = 2, V = c(10, 14), n = c(1, 1)),
            weights = w, control = ctl)
for (f in list(mm = mm, hill = hill)) {
  ssr <- deviance(f)
  k <- length(coef(f))
  cat(sprintf("k %d ssr %.12g aicc %.12g\n", k, ssr, aicc(ssr, length(p$v), k)))
}
av <- anova(mm, hill)
cat(sprintf("test F %.12g df %d %d p %.12g\n", av$`F value`[2], av$Df[2], av$`Res.Df`[2], av$`Pr(>F)`[2]))
